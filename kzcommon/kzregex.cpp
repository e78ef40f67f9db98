#include "kzregex.h"

#include "kzerror.h"

#include <stdexcept>

bool kz_regex_match(const std::string& text, boost::smatch& results, const boost::regex& regex)
{
    try
    {
        return boost::regex_match(text, results, regex);
    }
    catch (const std::runtime_error& error)
    {
        KZ_WARNS() << "error matching with '" << regex.str() << "': " << error.what() << ":\n'" << text << "'"
                   << KZ_ENDL;
        return false;
    }
}
