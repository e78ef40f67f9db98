// The older observer mechanism, kept beside the event pumps for the agent's
// group changes and the voice speaker lists: an observable owns a dispatcher,
// listeners register with it under a filter and a user value, and the
// observable fires reference-counted events with a filter.
//
//   class SpeakerList : public KZOldEvents::KZObservable { ... };
//   list.getDispatcher()->addListener(panel, "add", KZSD("speakers"));
//   list.fireEvent(new SpeakerEvent(&list), "add");   // reaches "add" listeners
//   list.fireEvent(new SpeakerEvent(&list), KZSD());  // reaches everyone
//
// A listener registered with a filter receives only events fired with that
// filter (compared as strings) or with an empty one. A listener and a
// dispatcher know each other through plain pointers; destroying either side
// detaches it from the other.
//
// Threads: main thread only; the reference counts are atomic, the listener
// lists are not locked. A listener must not add or remove listeners of the
// dispatcher that is calling it.
#pragma once

#include "kzpointer.h"
#include "kzrefcount.h"
#include "kzsd.h"

#include <memory>
#include <string>
#include <vector>

namespace KZOldEvents
{
    class KZEventDispatcher;
    class KZEventListener;
    class KZObservable;

    class KZEvent : public KZThreadSafeRefCount
    {
    public:
        explicit KZEvent(KZObservable* source, const std::string& desc = std::string())
            : mSource(source), mDesc(desc)
        {
        }

        // Subclasses carry their data here.
        virtual KZSD getValue() { return KZSD(); }
        virtual bool accept(KZEventListener* listener);
        virtual const std::string& desc() { return mDesc; }
        KZObservable* getSource() const { return mSource; }

    protected:
        ~KZEvent() override;

    private:
        KZObservable* mSource; // not owned; may be gone by the time a listener looks
        std::string mDesc;
    };

    struct KZListenerEntry
    {
        KZEventListener* listener; // not owned
        KZSD filter;
        KZSD userData;
    };

    class KZEventListener : public KZThreadSafeRefCount
    {
    public:
        // The result is the listener's own; it never stops the other listeners.
        virtual bool handleEvent(KZPointer<KZEvent> event, const KZSD& userData) = 0;
        virtual bool handleAttach(KZEventDispatcher* dispatcher);
        virtual bool handleDetach(KZEventDispatcher* dispatcher);

    protected:
        ~KZEventListener() override;
    };

    // Remembers the dispatchers it is attached to and leaves them all when
    // destroyed.
    class KZSimpleListener : public KZEventListener
    {
    public:
        bool handleAttach(KZEventDispatcher* dispatcher) override;
        bool handleDetach(KZEventDispatcher* dispatcher) override;
        const std::vector<KZEventDispatcher*>& getDispatchers() const { return mDispatchers; }

    protected:
        ~KZSimpleListener() override;

    private:
        std::vector<KZEventDispatcher*> mDispatchers; // each at most once, not owned
    };

    class KZEventDispatcher : public KZThreadSafeRefCount
    {
    public:
        class Impl
        {
        public:
            virtual ~Impl();
            virtual bool acceptObservable(KZObservable* observable) = 0;
            virtual void releaseObservable(KZObservable* observable) = 0;
            virtual void addListener(KZEventListener* listener, const KZSD& filter, const KZSD& userData) = 0;
            virtual void removeListener(KZEventListener* listener) = 0;
            virtual std::vector<KZListenerEntry> getListeners() const = 0;
            virtual bool fireEvent(KZPointer<KZEvent> event, const KZSD& filter) = 0;
        };

        // Null: the simple dispatcher, with this one as its parent.
        explicit KZEventDispatcher(std::unique_ptr<Impl> impl = nullptr);

        void addListener(KZEventListener* listener, const KZSD& filter, const KZSD& userData);
        void removeListener(KZEventListener* listener);
        bool fireEvent(KZPointer<KZEvent> event, const KZSD& filter);
        Impl& getImpl() const { return *mImpl; }

    protected:
        ~KZEventDispatcher() override;

    private:
        std::unique_ptr<Impl> mImpl;
    };

    // Listeners in order of registration, each at most once.
    class KZSimpleDispatcher : public KZEventDispatcher::Impl
    {
    public:
        explicit KZSimpleDispatcher(KZEventDispatcher* parent) : mParent(parent) {}
        // Detaches every listener.
        ~KZSimpleDispatcher() override;

        bool acceptObservable(KZObservable*) override { return true; }
        void releaseObservable(KZObservable*) override {}
        // Registering again moves the listener to the end with the new
        // filter and user data; null is ignored.
        void addListener(KZEventListener* listener, const KZSD& filter, const KZSD& userData) override;
        void removeListener(KZEventListener* listener) override;
        std::vector<KZListenerEntry> getListeners() const override { return mListeners; }
        bool fireEvent(KZPointer<KZEvent> event, const KZSD& filter) override;

    private:
        std::vector<KZListenerEntry> mListeners;
        KZEventDispatcher* mParent; // owns this
    };

    class KZObservable
    {
    public:
        KZObservable();
        virtual ~KZObservable();
        KZObservable(const KZObservable&) = delete;
        KZObservable& operator=(const KZObservable&) = delete;

        // Leaves the current dispatcher; true when the new one accepted this
        // observable. Null (or a refusal) leaves the observable without one.
        virtual bool setDispatcher(KZPointer<KZEventDispatcher> dispatcher);
        virtual KZPointer<KZEventDispatcher> getDispatcher() { return mDispatcher; }
        // Does nothing without a dispatcher.
        void fireEvent(KZPointer<KZEvent> event, const KZSD& filter);

    private:
        KZPointer<KZEventDispatcher> mDispatcher;
    };
}
