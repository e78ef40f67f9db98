#include "kzeventfilter.h"

namespace
{
    // The value the path reaches, undefined where a step is missing; reads
    // only. A step that is neither a string nor an integer is a broken
    // path in the code.
    KZSD valueAt(const KZSD& event, const KZSD& path)
    {
        if (path.isUndefined()) return event;
        if (!path.isArray())
        {
            KZSD steps;
            steps.append(path);
            return valueAt(event, steps);
        }
        const KZSD* place = &event;
        for (size_t i = 0; i < path.size(); ++i)
        {
            const KZSD& step = path[i];
            if (step.isString())
                place = &(*place)[step.asStringRef()];
            else if (step.isInteger())
                place = &(*place)[static_cast<size_t>(step.asInteger())];
            else
                KZ_ERRS() << "store path[" << i << "] bad type " << KZSD::typeString(step.type()) << KZ_ENDL;
        }
        return *place;
    }
}

KZEventFilter::KZEventFilter(KZEventPump& source, const std::string& name, bool tweak)
    : KZEventStream(name, tweak)
{
    // A mail drop offers its kept events while we start listening, before
    // the derived part of this filter exists: they are refused then and stay
    // with the source.
    mSource = source.listen(getName(), [this](const KZSD& event) { return mListening && post(event); });
    mListening = true;
}

KZStoreListener::KZStoreListener(KZEventPump& source, std::string& target, const KZSD& path, bool consume)
    : KZEventFilter(source, "store", true), mTarget(target), mPath(path), mConsume(consume)
{
}

bool KZStoreListener::post(const KZSD& event)
{
    mTarget = valueAt(event, mPath).asString();
    return mConsume;
}
