#include "kzoldevents.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace KZOldEvents;

namespace
{
    // Calls as "<name>:<what>" into a shared log, so that the order across
    // listeners shows.
    using CallLog = std::vector<std::string>;

    class RecordingListener : public KZSimpleListener
    {
    public:
        RecordingListener(std::string name, CallLog& log) : mName(std::move(name)), mLog(log) {}

        bool handleEvent(KZPointer<KZEvent> event, const KZSD& userData) override
        {
            mLog.push_back(mName + ":" + event->desc() + "/" + userData.asString());
            return true;
        }
        bool handleDetach(KZEventDispatcher* dispatcher) override
        {
            mLog.push_back(mName + ":detach");
            return KZSimpleListener::handleDetach(dispatcher);
        }

    private:
        std::string mName;
        CallLog& mLog;
    };

    // A dispatcher implementation that refuses every observable.
    class RefusingImpl : public KZSimpleDispatcher
    {
    public:
        RefusingImpl() : KZSimpleDispatcher(nullptr) {}
        bool acceptObservable(KZObservable*) override { return false; }
    };

    std::vector<KZEventListener*> listenersOf(const KZPointer<KZEventDispatcher>& dispatcher)
    {
        std::vector<KZEventListener*> listeners;
        for (const KZListenerEntry& entry : dispatcher->getImpl().getListeners()) listeners.push_back(entry.listener);
        return listeners;
    }

    TEST(KZOldEventsTest, FiltersChooseListeners)
    {
        CallLog log;
        KZObservable observable;
        KZPointer<RecordingListener> add = new RecordingListener("add", log);
        KZPointer<RecordingListener> remove = new RecordingListener("remove", log);
        KZPointer<RecordingListener> any = new RecordingListener("any", log);
        const KZPointer<KZEventDispatcher> dispatcher = observable.getDispatcher();
        dispatcher->addListener(add.get(), "add", "u1");
        dispatcher->addListener(remove.get(), "remove", "u2");
        dispatcher->addListener(any.get(), KZSD(), "u3");
        log.clear(); // registration replaced nothing: no detaches worth keeping

        struct Case
        {
            const char* what;
            KZSD filter;
            CallLog calls;
        };
        const Case cases[] = {
            {"named filter reaches only its listeners", "add", {"add:e/u1"}},
            {"undefined filter reaches all, each with its user data", KZSD(), {"add:e/u1", "remove:e/u2", "any:e/u3"}},
            {"empty string counts as undefined", "", {"add:e/u1", "remove:e/u2", "any:e/u3"}},
            {"unknown filter reaches nobody", "clear", {}},
        };
        for (const Case& c : cases)
        {
            log.clear();
            observable.fireEvent(new KZEvent(&observable, "e"), c.filter);
            EXPECT_EQ(log, c.calls) << c.what;
        }
    }

    TEST(KZOldEventsTest, RegisteringAgainMovesToTheEnd)
    {
        CallLog log;
        KZObservable observable;
        KZPointer<RecordingListener> first = new RecordingListener("first", log);
        KZPointer<RecordingListener> second = new RecordingListener("second", log);
        const KZPointer<KZEventDispatcher> dispatcher = observable.getDispatcher();
        dispatcher->addListener(first.get(), "add", "old");
        dispatcher->addListener(second.get(), "add", "x");
        dispatcher->addListener(first.get(), "remove", "new");
        dispatcher->addListener(nullptr, "add", "ignored");

        const std::vector<KZListenerEntry> entries = dispatcher->getImpl().getListeners();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1].listener, first.get());
        EXPECT_EQ(entries[1].filter.asString(), "remove");
        EXPECT_EQ(entries[1].userData.asString(), "new");
        EXPECT_EQ(first->getDispatchers(), std::vector<KZEventDispatcher*>{dispatcher.get()});

        // Removing an unknown listener still tells it.
        KZPointer<RecordingListener> stranger = new RecordingListener("stranger", log);
        log.clear();
        dispatcher->removeListener(stranger.get());
        EXPECT_EQ(log, CallLog{"stranger:detach"});
        EXPECT_EQ(dispatcher->getImpl().getListeners().size(), 2u);
    }

    TEST(KZOldEventsTest, DestroyingEitherSideDetaches)
    {
        CallLog log;
        auto first = std::make_unique<KZObservable>();
        auto second = std::make_unique<KZObservable>();
        KZPointer<RecordingListener> shared = new RecordingListener("shared", log);
        KZPointer<RecordingListener> other = new RecordingListener("other", log);
        const KZPointer<KZEventDispatcher> secondDispatcher = second->getDispatcher();
        first->getDispatcher()->addListener(shared.get(), "add", KZSD());
        first->getDispatcher()->addListener(other.get(), "add", KZSD());
        secondDispatcher->addListener(shared.get(), "add", KZSD());
        EXPECT_EQ(shared->getDispatchers().size(), 2u);

        // The last holder of the first dispatcher goes: each listener hears it.
        log.clear();
        first.reset();
        EXPECT_EQ(log, (CallLog{"shared:detach", "other:detach"}));
        EXPECT_EQ(shared->getDispatchers(), std::vector<KZEventDispatcher*>{secondDispatcher.get()});
        EXPECT_TRUE(other->getDispatchers().empty());

        // A listener that goes leaves the dispatchers it was attached to.
        secondDispatcher->addListener(other.get(), "add", KZSD());
        shared = nullptr;
        EXPECT_EQ(listenersOf(secondDispatcher), std::vector<KZEventListener*>{other.get()});
        log.clear();
        second->fireEvent(new KZEvent(second.get(), "e"), "add");
        EXPECT_EQ(log, CallLog{"other:e/"});
    }

    TEST(KZOldEventsTest, SetDispatcher)
    {
        CallLog log;
        KZObservable observable;
        KZPointer<RecordingListener> listener = new RecordingListener("l", log);
        observable.getDispatcher()->addListener(listener.get(), KZSD(), KZSD());

        log.clear();
        EXPECT_FALSE(observable.setDispatcher(nullptr));
        EXPECT_TRUE(observable.getDispatcher().isNull());
        EXPECT_EQ(log, CallLog{"l:detach"}); // its dispatcher had no other holder
        observable.fireEvent(new KZEvent(&observable, "e"), KZSD());
        EXPECT_EQ(log, CallLog{"l:detach"});

        KZPointer<KZEventDispatcher> refusing = new KZEventDispatcher(std::make_unique<RefusingImpl>());
        EXPECT_FALSE(observable.setDispatcher(refusing));
        EXPECT_TRUE(observable.getDispatcher().isNull());

        KZPointer<KZEventDispatcher> shared = new KZEventDispatcher();
        shared->addListener(listener.get(), KZSD(), "via shared");
        EXPECT_TRUE(observable.setDispatcher(shared));
        EXPECT_EQ(observable.getDispatcher(), shared);
        log.clear();
        observable.fireEvent(new KZEvent(&observable, "e"), "anything");
        EXPECT_EQ(log, CallLog{});
        observable.fireEvent(new KZEvent(&observable, "e"), KZSD());
        EXPECT_EQ(log, CallLog{"l:e/via shared"});
    }
}
