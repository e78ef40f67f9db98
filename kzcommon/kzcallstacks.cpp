#include "kzcallstacks.h"

#include "kzerror.h"

#include <mutex>

namespace KZError
{
    namespace
    {
        std::recursive_mutex& getStacksMutex()
        {
            static std::recursive_mutex sStacksMutex;
            return sStacksMutex;
        }

        constexpr const char* kMissingFilesText =
            "Vantora viewer couldn't access some of the files it needs and will be closed."
            "\n\n"
            "Please reinstall viewer from  https://vantora.com/download and contact "
            "https://support.vantora.com if issue persists after reinstall.";
    }

    std::vector<std::string> KZCallStacks::sBuffer;
    KZUserWarningMsg::Handler KZUserWarningMsg::sHandler;
    std::string KZUserWarningMsg::sLocalizedOutOfMemoryTitle;
    std::string KZUserWarningMsg::sLocalizedOutOfMemoryWarning;

    void KZCallStacks::push(const char* function, int line)
    {
        // Breadcrumbs are best effort: under contention this one is skipped.
        std::unique_lock<std::recursive_mutex> lock(getStacksMutex(), std::try_to_lock);
        if (!lock.owns_lock())
            return;
        if (sBuffer.size() >= kMaxBreadcrumbs)
            sBuffer.clear();
        sBuffer.push_back(std::string(function ? function : "") + " line " + std::to_string(line) + " ");
    }

    void KZCallStacks::print()
    {
        std::unique_lock<std::recursive_mutex> lock(getStacksMutex(), std::try_to_lock);
        if (!lock.owns_lock())
            return;
        if (!sBuffer.empty())
        {
            KZ_INFOS() << " ************* PRINT OUT KZ CALL STACKS ************* " << KZ_ENDL;
            for (auto it = sBuffer.rbegin(); it != sBuffer.rend(); ++it)
            {
                KZ_INFOS() << *it << KZ_ENDL;
            }
            KZ_INFOS() << " *************** END OF KZ CALL STACKS *************** " << KZ_ENDL;
        }
        sBuffer.clear();
    }

    void KZCallStacks::clear()
    {
        sBuffer.clear();
    }

    void KZCallStacks::cleanup()
    {
        clear();
    }

    std::vector<std::string> KZCallStacks::breadcrumbs()
    {
        std::lock_guard<std::recursive_mutex> lock(getStacksMutex());
        return sBuffer;
    }

    void KZUserWarningMsg::setHandler(const Handler& handler)
    {
        sHandler = handler;
    }

    void KZUserWarningMsg::setOutOfMemoryStrings(const std::string& title, const std::string& message)
    {
        sLocalizedOutOfMemoryTitle = title;
        sLocalizedOutOfMemoryWarning = message;
    }

    void KZUserWarningMsg::show(const std::string& message, int code)
    {
        if (sHandler)
            sHandler("", message, code);
    }

    void KZUserWarningMsg::showOutOfMemory()
    {
        if (sHandler && !sLocalizedOutOfMemoryTitle.empty())
            sHandler(sLocalizedOutOfMemoryTitle, sLocalizedOutOfMemoryWarning, ERROR_BAD_ALLOC);
    }

    void KZUserWarningMsg::showMissingFiles()
    {
        if (sHandler)
            sHandler("Missing Files", kMissingFilesText, ERROR_MISSING_FILES);
    }
}
