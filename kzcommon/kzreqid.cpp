#include "kzreqid.h"

#include "kzeventpumps.h"
#include "kzsdserialize.h"
#include "kzsdutil.h"

void KZReqID::stamp(KZSD& response) const
{
    if (response.isDefined() && !response.isMap())
    {
        KZ_INFOS() << "stamp(" << mReqID << ") leaving non-map response unmodified: "
                   << response << KZ_ENDL;
        return;
    }
    KZSD& existing = response["reqid"];
    if (existing.isDefined() && !kzsd_equals(existing, mReqID))
    {
        KZ_INFOS() << "stamp(" << mReqID << ") preserving existing [\"reqid\"] value "
                   << existing << " in response: " << response << KZ_ENDL;
        return;
    }
    existing = mReqID;
}

bool sendReply(const KZSD& reply, const KZSD& request, const std::string& replyKey)
{
    if (!request.has(replyKey)) return false;
    KZSD stamped(reply);
    KZReqID(request).stamp(stamped);
    return KZEventPumps::getInstance()->obtain(request[replyKey].asString()).post(stamped);
}
