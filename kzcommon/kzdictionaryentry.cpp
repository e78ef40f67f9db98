#include "kzdictionaryentry.h"

#include "kzstring.h"

KZDictionaryEntry::KZDictionaryEntry(const std::string& name) : mName(name), mNameCapitalized(name)
{
    KZStringUtil::replaceChar(mNameCapitalized, '-', ' ');
    KZStringUtil::replaceChar(mNameCapitalized, '_', ' ');
    KZStringUtil::capitalize(mNameCapitalized);
}
