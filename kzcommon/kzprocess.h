// Child processes over APR, with non-blocking pipes on their standard
// streams, serviced once per frame from the "mainloop" pump:
//
//   KZProcess::Params params;
//   params.executable = "cat";
//   params.files = {KZProcess::FileParam("pipe"), KZProcess::FileParam("pipe")};
//   params.postend = "catEnded";
//   KZProcess::ptr_t child = KZProcess::create(params);   // null on failure
//   child->getWritePipe().get_ostream() << "hello\n";
//   child->getReadPipe(KZProcess::STDOUT).getPump().listen(...);
//
// The program and its arguments reach the child as an argument vector; no
// shell is involved. Everything after the launch runs on the main thread.
#pragma once

#include "kzeventpumps.h"
#include "kzexception.h"
#include "kzsd.h"

#include <apr_thread_proc.h>

#include <chrono>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <typeinfo>
#include <string>
#include <vector>

// A launch that failed; the text says why.
class KZProcessError : public KZException
{
public:
    explicit KZProcessError(const std::string& what) : KZException(what) {}
};

class KZProcess : public std::enable_shared_from_this<KZProcess>
{
public:
    using ptr_t = std::shared_ptr<KZProcess>;

    enum FILESLOT
    {
        STDIN = 0,
        STDOUT = 1,
        STDERR = 2,
        NSLOTS = 3
    };

    enum State
    {
        UNSTARTED = 0,
        RUNNING = 1,
        EXITED = 2, // mData: the exit code (or an undecoded wait status)
        KILLED = 3  // mData: the signal number
    };

    struct Status
    {
        int mState = UNSTARTED;
        int mData = 0;
    };

    // One standard stream of the child: an empty type inherits the parent's,
    // "pipe" makes a new pipe; anything else fails the launch.
    struct FileParam
    {
        explicit FileParam(const std::string& type = std::string(), const std::string& name = std::string())
            : type(type), name(name)
        {
        }
        std::string type;
        std::string name; // reusing named pipes is not supported: only warned about
    };

    struct Params
    {
        std::string executable;        // without a '/' it is looked up on PATH
        std::vector<std::string> args; // after the program name
        std::optional<std::string> cwd;
        bool autokill = true;          // the default of attached
        std::optional<bool> attached;  // destroying the object terminates a running child
        std::vector<FileParam> files;  // slots STDIN, STDOUT, STDERR in order; at most 3
        std::string postend;           // pump receiving the end event
        std::optional<std::string> desc;
    };

    class NoPipe : public KZException
    {
    public:
        explicit NoPipe(const std::string& what) : KZException(what) {}
    };

    class BasePipe
    {
    public:
        virtual ~BasePipe() = default;
        // Bytes in the buffer.
        virtual size_t size() const = 0;
    };

    // The parent's end of the child's standard input. Bytes written to the
    // stream go out on later frames in calls of at most cChunk bytes, never
    // blocking. The buffer holds at most getLimit() bytes: a write beyond it
    // fails and sets the stream's badbit. Once the child has closed its input
    // the pipe is closed on our side too: what was pending is dropped, and
    // later writes are accepted and discarded.
    class WritePipe : public BasePipe
    {
    public:
        WritePipe(const std::string& desc, apr_file_t* pipe);
        ~WritePipe() override;

        size_t size() const override;
        std::ostream& get_ostream() { return mStream; }
        void setLimit(size_t limit) { mBuffer.mLimit = limit; }
        size_t getLimit() const { return mBuffer.mLimit; }
        // The child closed its input.
        bool isClosed() const { return mBuffer.mClosed; }

        // Any thread: writes what is pending and then bytes straight to the
        // pipe, waiting for room until the timeout has passed; true when
        // everything went out. Meant for last words before the process ends,
        // when no frame may come any more. It logs nothing, so a log recorder
        // may call it.
        bool writeNow(const std::string& bytes, std::chrono::milliseconds timeout);

        bool tick(const KZSD& event);

    private:
        void closeBroken();

        class Buffer : public std::streambuf
        {
        public:
            size_t size() const { return mBytes.size(); }
            // Guards the members below: writeNow may come from another thread.
            // Recursive, for a fatal error logged while the main thread holds it.
            std::recursive_timed_mutex mMutex;
            std::string mBytes;
            size_t mLimit = 0;
            bool mClosed = false; // writes are discarded

        protected:
            int_type overflow(int_type c) override;
            std::streamsize xsputn(const char* s, std::streamsize n) override;
        };

        std::string mDesc;
        apr_file_t* mPipe; // owned by the process's pool
        boost::signals2::scoped_connection mConnection;
        Buffer mBuffer;
        std::ostream mStream;
    };

    // The parent's end of the child's standard output or error. Each frame
    // takes what the pipe holds and posts one event on getPump():
    //   {"data": oldest bytes up to getLimit(), "len": size(), "slot", "name",
    //    "desc", "eof": the end came in this tick, "exhst": !eof}
    // Frames that bring nothing post nothing; the end is posted once. While
    // the buffer holds getMaxBuffered() bytes or more nothing more is read,
    // so a child that outpaces its reader blocks instead of growing memory.
    class ReadPipe : public BasePipe
    {
    public:
        ReadPipe(const std::string& desc, apr_file_t* pipe, FILESLOT index);
        ~ReadPipe() override;

        size_t size() const override { return mBuffer.size() - mHead; }
        // KZProcess::getline on the buffer: one line without its newline.
        std::string getline();
        // Consumes and returns the first min(length, size()) bytes.
        std::string read(size_t length);
        std::string peek(size_t offset = 0, size_t length = std::string::npos) const;
        size_t find(const std::string& needle, size_t offset = 0) const;
        size_t find(char c, size_t offset = 0) const;
        KZEventPump& getPump() { return *mPump; }
        void setLimit(size_t limit) { mLimit = limit; }
        size_t getLimit() const { return mLimit; }
        void setMaxBuffered(size_t bytes) { mMaxBuffered = bytes; }
        size_t getMaxBuffered() const { return mMaxBuffered; }
        bool atEOF() const { return mEOF; }

        bool tick(const KZSD& event);

    private:
        void consume(size_t count);

        std::string mDesc;
        apr_file_t* mPipe; // owned by the process's pool
        FILESLOT mIndex;
        boost::signals2::connection mConnection;
        std::string mBuffer; // consumed bytes before mHead are dropped lazily
        size_t mHead = 0;
        std::unique_ptr<KZEventPump> mPump;
        size_t mLimit = 0;
        size_t mMaxBuffered = cDefaultMaxBuffered;
        bool mEOF = false;
    };

    // The running child, or null when the launch failed (logged, and posted
    // as {"desc", "state": 0, "string"} on the postend pump when one is named).
    // Off the main thread only the launch runs on the calling thread: the
    // child is registered for polling, and its pipes and the failure event
    // are set up, by the main loop while the caller waits. So a thread that
    // the main thread waits for must not call it. Destroy the process on the
    // main thread.
    static ptr_t create(const Params& params);
    virtual ~KZProcess();
    KZProcess(const KZProcess&) = delete;
    KZProcess& operator=(const KZProcess&) = delete;

    bool isRunning() const { return mStatus.mState == RUNNING; }
    static bool isRunning(const ptr_t& process) { return process && process->isRunning(); }
    // Sends SIGTERM to a running child; true when it is no longer running
    // (the end is noticed only by a later frame's poll).
    bool kill(const std::string& who = std::string());
    static bool kill(const ptr_t& process, const std::string& who = std::string())
    {
        return !process || process->kill(who);
    }
    Status getStatus() const { return mStatus; }
    std::string getStatusString() const { return getStatusString(mDesc, mStatus); }
    static std::string getStatusString(const std::string& desc, const Status& status);
    int getProcessID() const { return mProcess.pid; }
    const std::string& getDesc() const { return mDesc; }

    WritePipe& getWritePipe(FILESLOT slot = STDIN) { return getPipe<WritePipe>(slot); }
    ReadPipe& getReadPipe(FILESLOT slot) { return getPipe<ReadPipe>(slot); }
    // Null with the reason in error when the slot has no pipe of that kind.
    template <class PIPE>
    PIPE* getPipePtr(std::string& error, int slot);
    template <class PIPE>
    PIPE& getPipe(int slot)
    {
        std::string error;
        PIPE* pipe = getPipePtr<PIPE>(error, slot);
        if (!pipe) KZ_THROW(NoPipe(error));
        return *pipe;
    }

    // The part after the last '/' or '\\'.
    static std::string basename(const std::string& path);
    // The command line as a reader would type it, for logs.
    static std::string render(const Params& params);

    // Bytes moved per APR call.
    static constexpr size_t cChunk = 4096;
    static constexpr size_t cDefaultMaxBuffered = 1 << 20;

    // "stdin", "stdout", "stderr", else "file slot N".
    static std::string slotName(int slot);
    // One line up to and including the next newline (not returned); trailing
    // carriage returns are removed unless the line holds nothing else.
    static std::string getline(std::istream& in);

private:
    explicit KZProcess(const Params& params);
    // Main thread: joins the polled children and makes the pipes.
    void registerChild();
    static void status_callback(int reason, void* data, int status);
    void handle_status(int reason, int status);

    std::string mDesc;
    std::string mPostend;
    apr_proc_t mProcess{};
    bool mAttached = true;
    Status mStatus;
    std::unique_ptr<BasePipe> mPipes[NSLOTS];
    apr_pool_t* mPool = nullptr;
};

template <class PIPE>
PIPE* KZProcess::getPipePtr(std::string& error, int slot)
{
    if (slot < 0 || slot >= NSLOTS)
    {
        error = mDesc + " has no slot " + std::to_string(slot);
        return nullptr;
    }
    if (!mPipes[slot])
    {
        error = mDesc + " " + slotName(slot) + " not a monitored pipe";
        return nullptr;
    }
    PIPE* pipe = dynamic_cast<PIPE*>(mPipes[slot].get());
    if (!pipe)
    {
        error = mDesc + " " + slotName(slot) + " not a " + typeid(PIPE).name();
        return nullptr;
    }
    error.clear();
    return pipe;
}
