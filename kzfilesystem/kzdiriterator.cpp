#include "kzdiriterator.h"

#include "kzregex.h"

#include <boost/regex.hpp>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

class KZDirIterator::Impl
{
    KZ_LOG_CLASS(KZDirIterator);

public:
    Impl(const std::string& dirname, const std::string& mask);
    bool next(std::string& fname);

private:
    boost::regex mFilterExp;
    fs::directory_iterator mIter;
    bool mIsValid = false;
};

KZDirIterator::Impl::Impl(const std::string& dirname, const std::string& mask)
{
    std::error_code ec;
    const fs::file_status status = fs::status(dirname, ec);
    // A missing folder is a plain answer here (not a folder), not a failure.
    if (ec && ec != std::errc::no_such_file_or_directory)
    {
        KZ_WARNS() << ec.message() << KZ_ENDL;
        return;
    }
    if (!fs::is_directory(status))
    {
        KZ_WARNS() << "Invalid path: \"" << dirname << "\"" << KZ_ENDL;
        return;
    }

    mIter = fs::directory_iterator(dirname, ec);
    if (ec)
    {
        KZ_WARNS() << ec.message() << KZ_ENDL;
        return;
    }

    const std::string expression = globToRegex(mask);
    try
    {
        mFilterExp.assign(expression, boost::regex::perl);
    }
    catch (const boost::regex_error& error)
    {
        KZ_WARNS() << "\"" << expression << "\" is not a valid regular expression: " << error.what() << KZ_ENDL;
        return;
    }
    mIsValid = true;
}

bool KZDirIterator::Impl::next(std::string& fname)
{
    fname.clear();
    if (!mIsValid)
    {
        KZ_WARNS() << "The iterator is not correctly initialized." << KZ_ENDL;
        return false;
    }

    bool found = false;
    std::error_code ec;
    while (!found && mIter != fs::directory_iterator())
    {
        const std::string name = mIter->path().filename().string();
        boost::smatch results;
        if (kz_regex_match(name, results, mFilterExp))
        {
            fname = name;
            found = true;
        }
        mIter.increment(ec);
        if (ec)
        {
            KZ_WARNS() << ec.message() << KZ_ENDL;
            // Nothing more can be read; later calls answer false quietly.
            mIter = fs::directory_iterator();
            break;
        }
    }
    return found;
}

KZDirIterator::KZDirIterator(const std::string& dirname, const std::string& mask)
    : mImpl(std::make_unique<Impl>(dirname, mask))
{
}

KZDirIterator::~KZDirIterator() = default;

bool KZDirIterator::next(std::string& fname)
{
    return mImpl->next(fname);
}

std::string KZDirIterator::globToRegex(const std::string& mask)
{
    std::string regex;
    regex.reserve(mask.size() * 2);
    int openBraces = 0;
    bool escaped = false;
    bool afterBracket = false;

    for (size_t i = 0; i < mask.size(); ++i)
    {
        const char c = mask[i];
        if (escaped)
        {
            // The backslash is already in the expression: whatever follows
            // it means itself ("\." a dot, "\{" a brace, "\*" a star).
            regex += c;
        }
        else
        {
            switch (c)
            {
            case '*':
                // A leading star never matches a name that starts with a dot.
                regex += (i == 0) ? "[^.].*" : ".*";
                break;
            case '?':
                regex += '.';
                break;
            case '{':
                ++openBraces;
                regex += '(';
                break;
            case '}':
                if (openBraces == 0)
                {
                    KZ_ERRS() << "glob_to_regex: Closing brace without an equivalent opening brace: " << mask
                              << KZ_ENDL;
                }
                --openBraces;
                regex += ')';
                break;
            case ',':
                regex += (openBraces > 0) ? '|' : ',';
                break;
            case '!':
                regex += afterBracket ? '^' : '!';
                break;
            case '.':
            case '^':
            case '(':
            case ')':
            case '+':
            case '|':
            case '$':
                regex += '\\';
                regex += c;
                break;
            default:
                regex += c;
                break;
            }
        }
        afterBracket = !escaped && c == '[';
        escaped = !escaped && c == '\\';
    }

    if (openBraces > 0)
    {
        KZ_ERRS() << "glob_to_regex: Unterminated brace expression: " << mask << KZ_ENDL;
    }
    return regex;
}
