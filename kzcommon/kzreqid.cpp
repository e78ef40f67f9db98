#include "kzreqid.h"

#include "kzeventpumps.h"
#include "kzsdserialize.h"

namespace
{
    // Deep equality; reals exactly.
    bool sameValue(const KZSD& left, const KZSD& right)
    {
        if (left.type() != right.type()) return false;
        switch (left.type())
        {
        case KZSD::TypeUndefined:
            return true;
        case KZSD::TypeBoolean:
            return left.asBoolean() == right.asBoolean();
        case KZSD::TypeInteger:
            return left.asInteger() == right.asInteger();
        case KZSD::TypeReal:
            return left.asReal() == right.asReal();
        case KZSD::TypeUUID:
            return left.asUUID() == right.asUUID();
        case KZSD::TypeDate:
            return left.asDate().secondsSinceEpoch() == right.asDate().secondsSinceEpoch();
        case KZSD::TypeBinary:
            return left.asBinary() == right.asBinary();
        case KZSD::TypeMap:
        {
            if (left.size() != right.size()) return false;
            for (auto entry = left.beginMap(); entry != left.endMap(); ++entry)
            {
                if (!right.has(entry->first) || !sameValue(entry->second, right[entry->first])) return false;
            }
            return true;
        }
        case KZSD::TypeArray:
        {
            if (left.size() != right.size()) return false;
            for (size_t i = 0; i < left.size(); ++i)
            {
                if (!sameValue(left[i], right[i])) return false;
            }
            return true;
        }
        default: // strings and URIs
            return left.asString() == right.asString();
        }
    }
}

void KZReqID::stamp(KZSD& response) const
{
    if (response.isDefined() && !response.isMap())
    {
        KZ_INFOS() << "stamp(" << mReqID << ") leaving non-map response unmodified: "
                   << response << KZ_ENDL;
        return;
    }
    KZSD& existing = response["reqid"];
    if (existing.isDefined() && !sameValue(existing, mReqID))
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
