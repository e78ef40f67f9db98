// Walks one directory and yields the names of its entries that match a glob
// mask, in the order in which the system lists them.
//
//   KZDirIterator iter(gDirUtilp->getChatLogsDir(), "*.{txt,log}");
//   std::string name;
//   while (iter.next(name)) { ... }
//
// Mask dialect: '*' any run of characters (a leading '*' never matches a
// name that starts with a dot), '?' one character, "[...]" a set ("[!a]"
// negated), "{a,b}" alternatives, a backslash makes the next character
// literal. Matching is on the whole name and case-sensitive. Masks are
// written by the client's own code: unbalanced braces are a programming
// error (fatal); a mask that does not compile is a warning and the iterator
// then yields nothing.
//
// Entries of every type are candidates (files, folders, links); "." and ".."
// never are. Names are the last components, without the directory.
//
// Threads: an iterator belongs to the thread that made it.
#pragma once

#include "kzerror.h"

#include <memory>
#include <string>

class KZDirIterator
{
    KZ_LOG_CLASS(KZDirIterator);

public:
    KZDirIterator(const std::string& dirname, const std::string& mask);
    ~KZDirIterator();
    KZDirIterator(const KZDirIterator&) = delete;
    KZDirIterator& operator=(const KZDirIterator&) = delete;

    // True and the next matching name, or false and an empty name when none
    // is left (and ever after).
    bool next(std::string& fname);

    // The regular expression a mask stands for: "*.xml" gives [^.].*\.xml.
    // Unbalanced braces are fatal.
    static std::string globToRegex(const std::string& mask);

private:
    class Impl;
    std::unique_ptr<Impl> mImpl;
};
