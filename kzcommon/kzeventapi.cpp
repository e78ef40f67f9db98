#include "kzeventapi.h"

#include "kzexception.h"
#include "kzreqid.h"

KZEventAPI::KZEventAPI(const std::string& name, const std::string& desc, const std::string& field)
    : KZDispatchListener(name, field), KZInstanceTracker(name), mDesc(desc)
{
}

KZEventAPI::~KZEventAPI() = default;

KZEventAPI::Response::Response(const KZSD& seed, const KZSD& request, const std::string& replyKey)
    : mResp(seed), mReq(request), mKey(replyKey)
{
}

KZEventAPI::Response::~Response()
{
    // Also runs while an exception unwinds the operation: nothing may leave.
    try
    {
        sendReply(mResp, mReq, mKey);
    }
    catch (...)
    {
        LOG_UNHANDLED_EXCEPTION("KZEventAPI::Response");
    }
}

void KZEventAPI::Response::warn(const std::string& warning)
{
    KZ_WARNS("KZEventAPI::Response") << warning << KZ_ENDL;
    mResp["warnings"].append(warning);
}

void KZEventAPI::Response::error(const std::string& error)
{
    KZ_WARNS("KZEventAPI::Response") << error << KZ_ENDL;
    mResp["error"] = error;
}

KZ::LazyEventAPIBase::LazyEventAPIBase(const std::string& name, const std::string& desc, const std::string& field)
    : mName(name), mDesc(desc), mField(field)
{
}

KZ::LazyEventAPIBase::~LazyEventAPIBase() = default;

KZSD KZ::LazyEventAPIBase::getMetadata(const std::string& name) const
{
    for (const NameDesc& operation : mOperations)
    {
        if (operation.first == name)
        {
            KZSD metadata;
            metadata["name"] = operation.first;
            metadata["desc"] = operation.second;
            return metadata;
        }
    }
    return KZSD();
}
