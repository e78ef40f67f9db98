#include "kzviewercontrollistener.h"

#include "kzcontrol.h"
#include "kzreqid.h"

#include <memory>
#include <string>

namespace
{
    // The reply being built for one request; send() posts it when the
    // request asked for one.
    class Response
    {
    public:
        explicit Response(const KZSD& request) : mRequest(request) {}

        KZSD& operator[](const char* key) { return mReply[key]; }

        // Logged as a warning and replied under "error".
        void error(const std::string& text)
        {
            KZ_WARNS() << text << KZ_ENDL;
            mReply["error"] = text;
        }

        void send() const { sendReply(mReply, mRequest, "reply"); }

    private:
        const KZSD mRequest;
        KZSD mReply;
    };

    // The setting a "set", "toggle" or "get" request names, and the reply
    // about it.
    class Info
    {
    public:
        explicit Info(const KZSD& request)
            : mResponse(request), mGroupName(request["group"].asString()), mKey(request["key"].asString())
        {
            mGroup = KZControlGroup::getInstance(mGroupName);
            if (!mGroup)
            {
                mResponse.error("Unrecognized group '" + mGroupName + "'");
                return;
            }
            mControl = mGroup->getControl(mKey);
            if (!mControl)
            {
                mResponse.error("In group '" + mGroupName + "', unrecognized control key '" + mKey + "'");
            }
        }

        // Replies with the setting as it is now.
        void send()
        {
            if (mControl)
            {
                mResponse["name"] = mControl->getName();
                mResponse["type"] = KZControlGroup::typeEnumToString(mControl->getType());
                mResponse["value"] = mControl->getValue();
                mResponse["comment"] = mControl->getComment();
            }
            mResponse.send();
        }

        Response mResponse;
        const std::string mGroupName;
        const std::string mKey;
        std::shared_ptr<KZControlGroup> mGroup;
        KZControlVariablePtr mControl;
    };

    class CollectVars : public KZControlGroup::ApplyFunctor
    {
    public:
        void apply(const std::string& name, KZControlVariable* control) override
        {
            if (!control) return;
            KZSD entry;
            entry["name"] = name;
            entry["type"] = KZControlGroup::typeEnumToString(control->getType());
            entry["value"] = control->getValue();
            entry["comment"] = control->getComment();
            mVars.append(entry);
        }

        KZSD mVars; // undefined until the first setting
    };

    // The names of the registered groups, for the help texts.
    std::string groupLine()
    {
        std::string line = "[\"group\"] is one of ";
        const char* separator = "";
        for (const KZControlGroup& group : KZControlGroup::instance_snapshot())
        {
            line += separator;
            line += "\"" + group.getKey() + "\"";
            separator = ", ";
        }
        return line + "\n";
    }

    KZSD requiredKeys(std::initializer_list<const char*> keys)
    {
        KZSD required;
        for (const char* key : keys) required[key] = KZSD();
        return required;
    }
}

KZViewerControlListener::KZViewerControlListener() : KZDispatchListener("KZViewerControl", "op")
{
    const std::string groups = groupLine();
    const std::string replyLine = "If [\"reply\"] requested, send new [\"value\"] on specified KZEventPump\n";
    add("set",
        "Set [\"group\"] control [\"key\"] to optional value [\"value\"]\n"
        "If [\"value\"] omitted, set to control's defined default value\n" +
            groups + replyLine,
        &KZViewerControlListener::set, requiredKeys({"group", "key"}));
    add("toggle", "Toggle [\"group\"] control [\"key\"], if boolean\n" + groups + replyLine,
        &KZViewerControlListener::toggle, requiredKeys({"group", "key"}));
    add("get", "Query [\"group\"] control [\"key\"], replying on KZEventPump [\"reply\"]\n" + groups,
        &KZViewerControlListener::get, requiredKeys({"group", "key", "reply"}));
    add("groups", "Send on KZEventPump [\"reply\"] an array [\"groups\"] of valid group names",
        &KZViewerControlListener::groups, requiredKeys({"reply"}));
    add("vars",
        "For [\"group\"], send on KZEventPump [\"reply\"] an array [\"vars\"],\n"
        "each of whose entries looks like:\n"
        "  [\"name\"], [\"type\"], [\"value\"], [\"comment\"]\n" +
            groups,
        &KZViewerControlListener::vars, requiredKeys({"group", "reply"}));
}

void KZViewerControlListener::set(const KZSD& request)
{
    Info info(request);
    if (info.mControl)
    {
        if (request.has("value"))
            info.mControl->setValue(request["value"], true);
        else
            info.mControl->resetToDefault(false);
    }
    info.send();
}

void KZViewerControlListener::toggle(const KZSD& request)
{
    Info info(request);
    if (info.mControl)
    {
        if (info.mControl->isType(TYPE_BOOLEAN))
        {
            info.mControl->setValue(KZSD(!info.mControl->getValue().asBoolean()), true);
        }
        else
        {
            info.mResponse.error("toggle of non-boolean '" + info.mGroupName + "' control '" + info.mKey +
                                 "', type is " + KZControlGroup::typeEnumToString(info.mControl->getType()));
        }
    }
    info.send();
}

void KZViewerControlListener::get(const KZSD& request)
{
    Info info(request);
    info.send();
}

void KZViewerControlListener::groups(const KZSD& request)
{
    Response response(request);
    for (const KZControlGroup& group : KZControlGroup::instance_snapshot())
    {
        response["groups"].append(KZSD(group.getKey()));
    }
    response.send();
}

void KZViewerControlListener::vars(const KZSD& request)
{
    Response response(request);
    const std::string groupName = request["group"].asString();
    const std::shared_ptr<KZControlGroup> group = KZControlGroup::getInstance(groupName);
    if (!group)
    {
        response.error("Unrecognized group '" + groupName + "'");
    }
    else
    {
        CollectVars collector;
        group->applyToAll(&collector);
        response["vars"] = collector.mVars;
    }
    response.send();
}
