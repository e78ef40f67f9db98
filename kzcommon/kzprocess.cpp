#include "kzprocess.h"

#include "kzapr.h"
#include "kzerror.h"
#include "kzmainthreadtask.h"
#include "kzstring.h"
#include "kzthread.h"

#include <apr_file_io.h>
#include <apr_portable.h>

#include <apr_signal.h>
#include <apr_strings.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <istream>
#include <sstream>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace
{
    // Trailing carriage returns go unless the line is made of nothing else.
    std::string trimLine(std::string line)
    {
        const size_t last = line.find_last_not_of('\r');
        if (last != std::string::npos) line.erase(last + 1);
        return line;
    }

    // Polls the children once per frame while any is being watched. Children
    // whose objects went away before their end are reaped here too, so that
    // none is left as a zombie.
    class KZProcessListener
    {
    public:
        ~KZProcessListener() { mConnection.disconnect(); }

        void addPoll()
        {
            ++mCount;
            update();
        }
        void dropPoll()
        {
            --mCount;
            update();
        }
        void addOrphan(const apr_proc_t& process)
        {
            mOrphans.push_back(process);
            update();
        }
        bool connected() const { return mConnection.connected(); }

    private:
        void update()
        {
            const bool wanted = mCount > 0 || !mOrphans.empty();
            if (wanted && !mConnection.connected())
            {
                KZ_DEBUGS("KZProcess") << "listening on \"mainloop\"" << KZ_ENDL;
                mConnection = KZEventPumps::getInstance()->obtain("mainloop").listen(
                    "KZProcessListener", [this](const KZSD& event) { return tick(event); });
            }
            else if (!wanted && mConnection.connected())
            {
                KZ_DEBUGS("KZProcess") << "disconnecting from \"mainloop\"" << KZ_ENDL;
                mConnection.disconnect();
                KZEventPumps::getInstance()->obtain("mainloop").stopListening("KZProcessListener");
            }
        }

        bool tick(const KZSD&)
        {
            KZ_DEBUGS("KZProcess") << "calling apr_proc_other_child_refresh_all()" << KZ_ENDL;
            apr_proc_other_child_refresh_all(APR_OC_REASON_RUNNING);
            for (size_t i = 0; i < mOrphans.size();)
            {
                int code = 0;
                apr_exit_why_e why = APR_PROC_EXIT;
                const apr_status_t status = apr_proc_wait(&mOrphans[i], &code, &why, APR_NOWAIT);
                if (status == APR_CHILD_NOTDONE)
                {
                    ++i;
                    continue;
                }
                mOrphans.erase(mOrphans.begin() + static_cast<std::ptrdiff_t>(i));
            }
            if (mCount == 0 && mOrphans.empty()) update();
            return false;
        }

        int mCount = 0;
        std::vector<apr_proc_t> mOrphans;
        boost::signals2::connection mConnection;
    };

    KZProcessListener sProcessListener;

    const char* reasonName(int reason, std::string& scratch)
    {
        static const char* const names[] = {"APR_OC_REASON_DEATH",     "APR_OC_REASON_UNWRITABLE",
                                            "APR_OC_REASON_RESTART",   "APR_OC_REASON_UNREGISTER",
                                            "APR_OC_REASON_LOST",      "APR_OC_REASON_RUNNING"};
        if (reason >= 0 && reason < 6) return names[reason];
        scratch = "unknown reason " + std::to_string(reason);
        return scratch.c_str();
    }

    // The program as exec will find it: a name without '/' is looked up on
    // PATH here, because APR cannot report a failed search to the parent.
    // Empty when there is no such executable.
    std::string resolveProgram(const std::string& executable)
    {
        if (executable.empty()) return std::string();
        if (executable.find('/') != std::string::npos)
            return access(executable.c_str(), X_OK) == 0 ? executable : std::string();
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        while (start <= dirs.size())
        {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            std::string dir = dirs.substr(start, end - start);
            if (dir.empty()) dir = ".";
            const std::string candidate = dir + "/" + executable;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
            start = end + 1;
        }
        return std::string();
    }

    std::string describe(const KZProcess::Params& params)
    {
        return params.desc ? *params.desc : KZProcess::basename(params.executable);
    }

    std::string aprText(apr_status_t status)
    {
        char text[256];
        return apr_strerror(status, text, sizeof(text));
    }
}

std::string KZProcess::slotName(int slot)
{
    static const char* const names[NSLOTS] = {"stdin", "stdout", "stderr"};
    if (slot >= 0 && slot < NSLOTS) return names[slot];
    return "file slot " + std::to_string(slot);
}

std::string KZProcess::getline(std::istream& in)
{
    std::string line;
    std::getline(in, line, in.widen('\n'));
    return trimLine(line);
}

// ---------------------------------------------------------------------------
// WritePipe

KZProcess::WritePipe::Buffer::int_type KZProcess::WritePipe::Buffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    std::lock_guard<std::recursive_timed_mutex> lock(mMutex);
    if (mClosed) return c;
    if (mBytes.size() >= mLimit) return traits_type::eof();
    mBytes.push_back(traits_type::to_char_type(c));
    return c;
}

std::streamsize KZProcess::WritePipe::Buffer::xsputn(const char* s, std::streamsize n)
{
    std::lock_guard<std::recursive_timed_mutex> lock(mMutex);
    if (mClosed) return n;
    const size_t room = mBytes.size() < mLimit ? mLimit - mBytes.size() : 0;
    const size_t taken = std::min(room, static_cast<size_t>(n));
    mBytes.append(s, taken);
    return static_cast<std::streamsize>(taken);
}

KZProcess::WritePipe::WritePipe(const std::string& desc, apr_file_t* pipe)
    : mDesc(desc), mPipe(pipe), mStream(&mBuffer)
{
    mBuffer.mLimit = cDefaultMaxBuffered;
    mConnection = KZEventPumps::getInstance()->obtain("mainloop").listen(
        KZEventPump::inventName("WritePipe"), [this](const KZSD& event) { return tick(event); });
    // A child that closed its input must give a write error, not end us.
    std::signal(SIGPIPE, SIG_IGN);
}

KZProcess::WritePipe::~WritePipe() = default;

size_t KZProcess::WritePipe::size() const
{
    std::lock_guard<std::recursive_timed_mutex> lock(const_cast<Buffer&>(mBuffer).mMutex);
    return mBuffer.size();
}

bool KZProcess::WritePipe::tick(const KZSD&)
{
    std::lock_guard<std::recursive_timed_mutex> lock(mBuffer.mMutex);
    std::string& bytes = mBuffer.mBytes;
    if (bytes.empty()) return false;
    const size_t total = bytes.size();
    size_t written = 0;
    while (written < total)
    {
        const apr_size_t requested = std::min(total - written, cChunk);
        apr_size_t count = requested;
        const apr_status_t status = apr_file_write(mPipe, bytes.data() + written, &count);
        if (APR_STATUS_IS_EPIPE(status))
        {
            // Nobody will ever read the rest: retrying would only log the
            // same error every frame.
            closeBroken();
            return false;
        }
        if (status != APR_SUCCESS && !APR_STATUS_IS_EAGAIN(status))
        {
            KZ_WARNS("KZProcess") << "apr_file_write(" << requested << ") on " << mDesc << " got " << status
                                  << ":" << KZ_ENDL;
            _kz_apr_warn_status(status, __FILE__, __LINE__);
        }
        KZ_DEBUGS("KZProcess") << "wrote " << count << " of " << requested << " bytes to " << mDesc
                               << " (original " << total << ")," << " code " << status << ": "
                               << aprText(status) << KZ_ENDL;
        written += count;
        if (count < requested) break;
    }
    bytes.erase(0, written);
    return false;
}

bool KZProcess::WritePipe::writeNow(const std::string& bytes, std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    std::unique_lock<std::recursive_timed_mutex> lock(mBuffer.mMutex, std::defer_lock);
    if (!lock.try_lock_until(deadline) || mBuffer.mClosed) return false;
    apr_os_file_t fd = -1;
    if (apr_os_file_get(&fd, mPipe) != APR_SUCCESS) return false;

    // Behind what is pending, so that a frame half sent stays whole.
    std::string& pending = mBuffer.mBytes;
    pending += bytes;
    size_t written = 0;
    while (written < pending.size())
    {
        const ssize_t count = ::write(fd, pending.data() + written, pending.size() - written);
        if (count > 0)
        {
            written += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            pollfd wanted{fd, POLLOUT, 0};
            if (::poll(&wanted, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
            continue;
        }
        break; // the child has gone
    }
    pending.erase(0, written);
    return pending.empty();
}

void KZProcess::WritePipe::closeBroken()
{
    KZ_WARNS("KZProcess") << mDesc << " was closed by the child: dropping " << mBuffer.mBytes.size()
                          << " unsent bytes" << KZ_ENDL;
    mConnection.disconnect();
    apr_file_close(mPipe);
    mBuffer.mClosed = true;
    std::string().swap(mBuffer.mBytes);
}

// ---------------------------------------------------------------------------
// ReadPipe

KZProcess::ReadPipe::ReadPipe(const std::string& desc, apr_file_t* pipe, FILESLOT index)
    : mDesc(desc), mPipe(pipe), mIndex(index),
      mPump(std::make_unique<KZEventStream>("ReadPipe", true))
{
    mConnection = KZEventPumps::getInstance()->obtain("mainloop").listen(
        KZEventPump::inventName("ReadPipe"), [this](const KZSD& event) { return tick(event); });
}

KZProcess::ReadPipe::~ReadPipe()
{
    mConnection.disconnect();
}

bool KZProcess::ReadPipe::tick(const KZSD&)
{
    if (mEOF) return false;
    size_t received = 0;
    bool exhausted = false;
    // A full buffer leaves the rest in the pipe: the child waits for us.
    while (size() < mMaxBuffered)
    {
        const size_t old = mBuffer.size();
        mBuffer.resize(old + cChunk);
        apr_size_t count = cChunk;
        const apr_status_t status = apr_file_read(mPipe, mBuffer.data() + old, &count);
        if (status == APR_SUCCESS || APR_STATUS_IS_EAGAIN(status))
        {
            KZ_DEBUGS("KZProcess") << "filled " << count << " of " << cChunk << " bytes from " << mDesc
                                   << KZ_ENDL;
        }
        else
        {
            if (APR_STATUS_IS_EOF(status))
            {
                KZ_DEBUGS("KZProcess") << "EOF on " << mDesc << KZ_ENDL;
            }
            else
            {
                KZ_WARNS("KZProcess") << "apr_file_read(" << cChunk << ") on " << mDesc << " got " << status
                                      << ":" << KZ_ENDL;
                _kz_apr_warn_status(status, __FILE__, __LINE__);
            }
            mConnection.disconnect();
            mEOF = true;
            count = 0;
        }
        mBuffer.resize(old + count);
        received += count;
        if (mEOF) break;
        if (count < cChunk)
        {
            exhausted = true;
            break;
        }
    }
    if (received == 0 && !mEOF) return false;

    KZSD event;
    event["data"] = peek(0, std::min(size(), mLimit));
    event["len"] = static_cast<S32>(size());
    event["slot"] = static_cast<S32>(mIndex);
    event["name"] = slotName(mIndex);
    event["desc"] = mDesc;
    event["eof"] = mEOF;
    event["exhst"] = !mEOF && exhausted;
    mPump->post(event);
    return false;
}

void KZProcess::ReadPipe::consume(size_t count)
{
    mHead += std::min(count, size());
    // Drop the consumed front once it is the larger part.
    if (mHead > mBuffer.size() / 2)
    {
        mBuffer.erase(0, mHead);
        mHead = 0;
    }
}

std::string KZProcess::ReadPipe::getline()
{
    const size_t newline = find('\n');
    const size_t length = newline == std::string::npos ? size() : newline;
    std::string line = peek(0, length);
    consume(newline == std::string::npos ? length : length + 1);
    return trimLine(line);
}

std::string KZProcess::ReadPipe::read(size_t length)
{
    std::string bytes = peek(0, length);
    consume(bytes.size());
    return bytes;
}

std::string KZProcess::ReadPipe::peek(size_t offset, size_t length) const
{
    const size_t start = std::min(offset, size());
    const size_t count = std::min(length, size() - start);
    return mBuffer.substr(mHead + start, count);
}

size_t KZProcess::ReadPipe::find(const std::string& needle, size_t offset) const
{
    if (offset > size()) return std::string::npos;
    if (needle.size() == 1) return find(needle[0], offset);
    if (needle.empty()) return offset == size() ? std::string::npos : offset;
    const size_t found = mBuffer.find(needle, mHead + offset);
    return found == std::string::npos ? found : found - mHead;
}

size_t KZProcess::ReadPipe::find(char c, size_t offset) const
{
    if (offset >= size()) return std::string::npos;
    const size_t found = mBuffer.find(c, mHead + offset);
    return found == std::string::npos ? found : found - mHead;
}

// ---------------------------------------------------------------------------
// KZProcess

std::string KZProcess::basename(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string KZProcess::render(const Params& params)
{
    const auto quoted = [](const std::string& text) { return KZStringUtil::quote(text, " \"", "\\"); };
    std::string line;
    if (params.cwd) line = "cd " + quoted(*params.cwd) + ": ";
    line += quoted(params.executable);
    for (const std::string& arg : params.args) line += " " + quoted(arg);
    return line;
}

std::string KZProcess::getStatusString(const std::string& desc, const Status& status)
{
    switch (status.mState)
    {
    case UNSTARTED:
        return desc + " was never launched";
    case RUNNING:
        return desc + " running";
    case EXITED:
        return desc + " exited with code " + std::to_string(status.mData);
    case KILLED:
        return desc + " killed by signal " + std::to_string(status.mData) + " (" +
               apr_signal_description_get(status.mData) + ")";
    default:
        return desc + " in unknown state " + std::to_string(status.mState) + " (" + std::to_string(status.mData) +
               ")";
    }
}

KZProcess::ptr_t KZProcess::create(const Params& params)
{
    // APR's registry of children, the poll count and the pumps belong to the
    // main thread, which polls them every frame: a launch from a worker
    // hands that part over and waits for it.
    const auto onMainThread = [](auto&& work)
    {
        if (on_main_thread())
            work();
        else
            KZMainThreadTask::dispatch(work);
    };
    ptr_t process;
    try
    {
        process.reset(new KZProcess(params));
    }
    catch (const KZProcessError& error)
    {
        KZ_WARNS("KZProcess") << error.what() << KZ_ENDL;
        if (!params.postend.empty())
        {
            KZSD event;
            event["desc"] = describe(params);
            event["state"] = static_cast<S32>(UNSTARTED);
            event["string"] = std::string(error.what());
            onMainThread([&] { KZEventPumps::getInstance()->obtain(params.postend).post(event); });
        }
        return ptr_t();
    }
    onMainThread([&] { process->registerChild(); });
    return process;
}

#define KZ_PROCESS_CHECK(call)                                                                     \
    do                                                                                             \
    {                                                                                              \
        if (_kz_apr_warn_status((call), __FILE__, __LINE__)) KZ_THROW(KZProcessError(#call " failed")); \
    } while (0)

KZProcess::KZProcess(const Params& params)
    : mAttached(params.attached ? *params.attached : params.autokill)
{
    if (params.executable.empty() || params.files.size() > NSLOTS)
    {
        std::ostringstream text;
        text << "not launched: failed parameter validation\n" << render(params) << " with "
             << params.files.size() << " files";
        KZ_THROW(KZProcessError(text.str()));
    }
    mPostend = params.postend;
    if (apr_pool_create(&mPool, gAPRPoolp) != APR_SUCCESS || !mPool)
        KZ_THROW(KZProcessError("failed to create apr pool"));
    try
    {
        apr_int32_t select[NSLOTS] = {APR_NO_PIPE, APR_NO_PIPE, APR_NO_PIPE};
        for (size_t slot = 0; slot < params.files.size(); ++slot)
        {
            const FileParam& file = params.files[slot];
            if (file.type.empty()) continue;
            if (file.type != "pipe")
                KZ_THROW(KZProcessError("For " + params.executable + ": unsupported FileParam for " +
                                        slotName(static_cast<int>(slot)) + ": type='" + file.type +
                                        "', name='" + file.name + "'"));
            if (!file.name.empty())
            {
                KZ_WARNS("KZProcess") << "For " << params.executable
                                      << ": internal names for reusing pipes ('" << file.name << "' for "
                                      << slotName(static_cast<int>(slot))
                                      << ") are not yet supported -- creating distinct pipe" << KZ_ENDL;
            }
            select[slot] = APR_CHILD_BLOCK;
        }

        const std::string program = resolveProgram(params.executable);
        if (program.empty()) KZ_THROW(KZProcessError(render(params) + " failed"));

        apr_procattr_t* procattr = nullptr;
        KZ_PROCESS_CHECK(apr_procattr_create(&procattr, mPool));
        KZ_PROCESS_CHECK(apr_procattr_io_set(procattr, select[STDIN], select[STDOUT], select[STDERR]));
        // An argument vector straight to exec: no shell ever sees it.
        KZ_PROCESS_CHECK(apr_procattr_cmdtype_set(procattr, APR_PROGRAM_PATH));
        KZ_PROCESS_CHECK(apr_procattr_error_check_set(procattr, 1));
        if (params.cwd) KZ_PROCESS_CHECK(apr_procattr_dir_set(procattr, params.cwd->c_str()));

        std::vector<const char*> argv;
        argv.push_back(params.executable.c_str());
        for (const std::string& arg : params.args) argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        if (_kz_apr_warn_status(apr_proc_create(&mProcess, program.c_str(), argv.data(), nullptr, procattr, mPool),
                                __FILE__, __LINE__))
            KZ_THROW(KZProcessError(render(params) + " failed"));
    }
    catch (...)
    {
        apr_pool_destroy(mPool);
        throw;
    }

    mStatus.mState = RUNNING;
    mDesc = describe(params) + " (" + std::to_string(mProcess.pid) + ")";
    KZ_INFOS("KZProcess") << mDesc << ": launched " << render(params) << KZ_ENDL;
}

void KZProcess::registerChild()
{
    apr_proc_other_child_register(&mProcess, &KZProcess::status_callback, this, mProcess.in, mPool);
    sProcessListener.addPoll();

    if (mProcess.in) mPipes[STDIN] = std::make_unique<WritePipe>(mDesc + " " + slotName(STDIN), mProcess.in);
    if (mProcess.out)
        mPipes[STDOUT] = std::make_unique<ReadPipe>(mDesc + " " + slotName(STDOUT), mProcess.out, STDOUT);
    if (mProcess.err)
        mPipes[STDERR] = std::make_unique<ReadPipe>(mDesc + " " + slotName(STDERR), mProcess.err, STDERR);
}

KZProcess::~KZProcess()
{
    if (!gAPRPoolp) return;
    if (mStatus.mState == RUNNING)
    {
        apr_proc_other_child_unregister(this);
        sProcessListener.dropPoll();
        if (mAttached) kill("destructor");
        // Still ours to wait for, killed or not.
        sProcessListener.addOrphan(mProcess);
    }
    mPipes[STDIN].reset();
    mPipes[STDOUT].reset();
    mPipes[STDERR].reset();
    apr_pool_destroy(mPool);
}

bool KZProcess::kill(const std::string& who)
{
    if (mStatus.mState != RUNNING) return true;
    KZ_INFOS("KZProcess") << who << " killing " << mDesc << KZ_ENDL;
    _kz_apr_warn_status(apr_proc_kill(&mProcess, SIGTERM), __FILE__, __LINE__);
    return mStatus.mState != RUNNING;
}

void KZProcess::status_callback(int reason, void* data, int status)
{
    static_cast<KZProcess*>(data)->handle_status(reason, status);
}

void KZProcess::handle_status(int reason, int status)
{
    std::string scratch;
    KZ_DEBUGS("KZProcess") << mDesc << ": handle_status(" << reasonName(reason, scratch) << ", " << status << ")"
                           << KZ_ENDL;
    if (reason != APR_OC_REASON_DEATH && reason != APR_OC_REASON_LOST) return;
    // The events below may make the owner let go of us (the end event is
    // usually what it waits for): we stay until this call is over.
    const ptr_t self = weak_from_this().lock();

    apr_proc_other_child_unregister(this);
    sProcessListener.dropPoll();
    mStatus.mState = EXITED;

    // What the child wrote last goes out before its end.
    for (int slot = STDOUT; slot < NSLOTS; ++slot)
    {
        std::string error;
        if (ReadPipe* pipe = getPipePtr<ReadPipe>(error, slot)) pipe->tick(KZSD());
    }

    if ((status & 0x7f) == 0)
        mStatus.mData = (status >> 8) & 0xff;
    else if ((status & 0x7f) == 0x7f)
        mStatus.mData = status;
    else
    {
        mStatus.mState = KILLED;
        mStatus.mData = status & 0x7f;
    }
    KZ_INFOS("KZProcess") << getStatusString() << KZ_ENDL;

    if (!mPostend.empty())
    {
        KZSD event;
        event["id"] = static_cast<S32>(mProcess.pid);
        event["desc"] = mDesc;
        event["state"] = static_cast<S32>(mStatus.mState);
        event["data"] = static_cast<S32>(mStatus.mData);
        event["string"] = getStatusString();
        KZEventPumps::getInstance()->obtain(mPostend).post(event);
    }
}
