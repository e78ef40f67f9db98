// One row of a type dictionary (KZDictionary): the row's name and the form
// of it shown to people.
#pragma once

#include <string>

class KZDictionaryEntry
{
public:
    explicit KZDictionaryEntry(const std::string& name);
    virtual ~KZDictionaryEntry() = default;

    const std::string mName;
    // Dashes and underscores become blanks and each word starts upper case:
    // "sym-link_x" shows as "Sym Link X"; the other letters keep their case.
    std::string mNameCapitalized;
};
