#include "kzleap.h"

#include "kzerror.h"
#include "kzeventpumps.h"
#include "kzleaplistener.h"
#include "kzreqid.h"
#include "kzsdnotationparser.h"
#include "kzsdserialize.h"
#include "kzstring.h"
#include "kzuuid.h"

#include <boost/signals2/connection.hpp>

#include <cctype>
#include <chrono>
#include <limits>
#include <memory>
#include <sstream>

namespace
{
    // How long the fatal-error hook waits for its last frame to go out.
    constexpr std::chrono::seconds kLastWordsTimeout(2);
    // A length prefix has at most this many digits (the largest U64).
    constexpr size_t kMaxLengthDigits = 20;
    // How much of an unexpected prefix goes into the protocol error.
    constexpr size_t kPrefixContext = 80;

    // The body of a frame to the child: header line and binary envelope.
    std::string frameBody(const std::string& pump, const KZSD& data)
    {
        KZSD envelope;
        envelope["pump"] = pump;
        envelope["data"] = data;
        std::ostringstream body;
        KZSDSerialize::serialize(envelope, body, KZSDSerialize::SERIAL_BINARY, KZSDFormatter::OPT_NONE);
        return body.str();
    }

    std::string frame(const std::string& body) { return std::to_string(body.size()) + ":" + body; }

    // A blank the length reader skips, but not the line feed: a line without
    // a length is an error of its own.
    bool isBlank(char c) { return c != '\n' && std::isspace(static_cast<unsigned char>(c)); }

    class KZLeapImpl : public KZLeap
    {
        KZ_LOG_CLASS(KZLeap);

    public:
        explicit KZLeapImpl(const KZProcess::Params& params);
        ~KZLeapImpl() override;

    private:
        KZBoundListener connect(KZEventPump& pump, const std::string& listener);
        bool wstdin(const std::string& pump, const KZSD& data);
        bool rstdout(const KZSD& event);
        bool rstderr(const KZSD& event);
        bool bad_launch(const KZSD& event);
        bool done(const KZSD& event);
        void bad_protocol(const std::string& text);
        void onError(KZError::ELevel level, const std::string& message);

        // Reads one length prefix; false when reading must stop.
        bool readPrefix(KZProcess::ReadPipe& out);
        // Reads and posts one body; false when reading must stop.
        bool readBody(KZProcess::ReadPipe& out);

        std::string mDesc;
        KZEventStream mDonePump;
        KZEventStream mReplyPump;
        KZProcess::ptr_t mChild;
        boost::signals2::scoped_connection mStdinConnection;
        boost::signals2::scoped_connection mStdoutConnection;
        boost::signals2::scoped_connection mStderrConnection;
        U64 mExpect = 0;
        KZError::RecorderPtr mRecorder;
        std::unique_ptr<KZLeapListener> mListener;
        bool mReadPrefix = true;
        // A protocol error ended the reading.
        bool mStopped = false;
        // Expires with the instance: a post made for the child may end it
        // (its end polled from a nested frame), and the reader must notice.
        std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
    };

    KZLeapImpl::KZLeapImpl(const KZProcess::Params& params)
        : mDesc(params.desc.value_or(std::string())),
          mDonePump("KZLeap", true),
          mReplyPump(KZUUID::generateNewID().asString(), false)
    {
        mListener = std::make_unique<KZLeapListener>([this](KZEventPump& pump, const std::string& listener)
                                                     { return connect(pump, listener); });
        if (params.executable.empty()) KZ_THROW(Error("no plugin command"));

        if (mDesc.empty())
        {
            mDesc = KZProcess::basename(params.executable);
            std::string program = mDesc;
            KZStringUtil::toLower(program);
            // A script run by an interpreter is named after the script.
            if ((program == "python" || program == "python3" || program == "python.exe") && !params.args.empty())
                mDesc = KZProcess::basename(params.args.front());
        }

        mDonePump.listen("KZLeap", [this](const KZSD& event) { return bad_launch(event); });

        KZProcess::Params launch = params;
        launch.desc = mDesc;
        for (int slot = KZProcess::STDIN; slot < KZProcess::NSLOTS; ++slot)
            launch.files.push_back(KZProcess::FileParam("pipe"));
        launch.postend = mDonePump.getName();
        mChild = KZProcess::create(launch);
        if (!mChild) KZ_THROW(Error("failed to run " + mDesc));

        mDonePump.stopListening("KZLeap");
        mDonePump.listen("KZLeap", [this](const KZSD& event) { return done(event); });

        KZProcess::ReadPipe& out = mChild->getReadPipe(KZProcess::STDOUT);
        KZProcess::ReadPipe& err = mChild->getReadPipe(KZProcess::STDERR);
        // The readers work on the buffers, so the events need carry little.
        out.setLimit(20);
        err.setLimit(20);
        // Room for the longest frame and its prefix.
        out.setMaxBuffered(cMaxFrameLength + kMaxLengthDigits + KZProcess::cChunk);

        mStdinConnection = connect(mReplyPump, "KZLeap");
        mReadPrefix = true;
        mStdoutConnection = out.getPump().listen("KZLeap", [this](const KZSD& event) { return rstdout(event); });
        mStderrConnection = err.getPump().listen("KZLeap", [this](const KZSD& event) { return rstderr(event); });

        mRecorder = KZError::addGenericRecorder([this](KZError::ELevel level, const std::string& message)
                                                { onError(level, message); });
        try
        {
            KZSD greeting;
            greeting["command"] = mListener->getName();
            greeting["features"] = KZLeapListener::getFeatures();
            wstdin(mReplyPump.getName(), greeting);
        }
        catch (...)
        {
            KZError::removeRecorder(mRecorder);
            throw;
        }
    }

    KZLeapImpl::~KZLeapImpl()
    {
        KZ_DEBUGS("KZLeap") << "destroying KZLeap(\"" << mDesc << "\")" << KZ_ENDL;
        if (mRecorder) KZError::removeRecorder(mRecorder);
        // The members go in reverse order: the child's listeners first, the
        // child itself (still running, it is terminated) before its pumps.
    }

    KZBoundListener KZLeapImpl::connect(KZEventPump& pump, const std::string& listener)
    {
        // The name as it is now: the pump is not asked again later.
        const std::string name = pump.getName();
        return pump.listen(listener, [this, name](const KZSD& data) { return wstdin(name, data); });
    }

    bool KZLeapImpl::wstdin(const std::string& pump, const KZSD& data)
    {
        const std::string body = frameBody(pump, data);
        KZ_DEBUGS("EventHost") << "Sending: " << body.size() << ':'
                               << (body.size() > 80 ? body.substr(0, 80) + "..." : body) << KZ_ENDL;
        KZProcess::WritePipe& in = mChild->getWritePipe();
        const std::string bytes = frame(body);
        // A frame goes whole or not at all: half a frame would garble every
        // later one for the child.
        if (in.size() + bytes.size() > in.getLimit())
        {
            KZ_WARNS("KZLeap") << mDesc << ": not reading its input; dropping an event of " << bytes.size()
                               << " bytes for pump '" << pump << "'" << KZ_ENDL;
            return false;
        }
        in.get_ostream() << bytes << std::flush;
        return false;
    }

    bool KZLeapImpl::rstdout(const KZSD&)
    {
        const std::weak_ptr<bool> alive = mAlive;
        KZProcess::ReadPipe& out = mChild->getReadPipe(KZProcess::STDOUT);
        while (!alive.expired() && !mStopped && out.size() > 0)
        {
            if (!(mReadPrefix ? readPrefix(out) : readBody(out))) break;
        }
        return false;
    }

    bool KZLeapImpl::readPrefix(KZProcess::ReadPipe& out)
    {
        const size_t colon = out.find(':');
        if (colon == std::string::npos)
        {
            if (out.find('\n') != std::string::npos)
            {
                bad_protocol(out.getline());
                return false;
            }
            // Blanks before a length are skipped anyway; past them, more than
            // a length's digits without a ':' cannot become a prefix.
            size_t blanks = 0;
            const std::string head = out.peek(0, kMaxLengthDigits + 1);
            while (blanks < head.size() && isBlank(head[blanks])) ++blanks;
            if (blanks == head.size()) out.read(blanks);
            else if (out.size() - blanks > kMaxLengthDigits)
                bad_protocol("no length prefix: " + out.peek(blanks, kPrefixContext));
            return false;
        }

        const std::string head = out.peek(0, colon + 1);
        size_t at = 0;
        while (at < head.size() && std::isspace(static_cast<unsigned char>(head[at]))) ++at;
        const size_t digits = at;
        U64 length = 0;
        bool tooLong = false;
        while (at < head.size() && std::isdigit(static_cast<unsigned char>(head[at])))
        {
            const U64 digit = static_cast<U64>(head[at] - '0');
            if (length > (std::numeric_limits<U64>::max() - digit) / 10)
                tooLong = true;
            else
                length = length * 10 + digit;
            ++at;
        }
        const std::string number = head.substr(digits, at - digits);
        if (number.empty() || head[at] != ':')
        {
            out.read(at);
            const std::string next = out.read(1);
            bad_protocol(number + next + out.read(kPrefixContext));
            return false;
        }
        out.read(at + 1);
        if (tooLong || length > cMaxFrameLength)
        {
            bad_protocol("frame of " + number + " bytes exceeds the limit of " + std::to_string(cMaxFrameLength) +
                         " bytes");
            return false;
        }
        mExpect = length;
        KZ_DEBUGS("KZLeap") << "got length, waiting for " << mExpect << " bytes of data" << KZ_ENDL;
        mReadPrefix = false;
        return true;
    }

    bool KZLeapImpl::readBody(KZProcess::ReadPipe& out)
    {
        if (out.size() < mExpect) return false;
        KZ_DEBUGS("KZLeap") << "needed " << mExpect << " bytes, got " << out.size() << ", parsing KZSD" << KZ_ENDL;

        // Only the one value is consumed; what follows it, inside the declared
        // length or not, is read as the next prefix.
        std::istringstream body(out.peek(0, mExpect));
        KZSD envelope;
        const KZPointer<KZSDNotationParser> parser = new KZSDNotationParser();
        if (parser->parse(body, envelope, static_cast<S64>(mExpect), cMaxDepth) <= 0)
        {
            bad_protocol(parser->depthExceeded() ? "KZSD data nested deeper than " + std::to_string(cMaxDepth) +
                                                       " levels"
                                                 : std::string("unparseable KZSD data"));
            return false;
        }
        body.clear();
        const std::streamoff used = body.tellg();
        out.read(used > 0 ? static_cast<size_t>(used) : mExpect);
        if (!envelope.isMap() || !envelope["pump"].isString() || !envelope.has("data"))
        {
            bad_protocol("missing 'pump' or 'data'");
            return false;
        }
        // Ready for the next frame before posting: the post may read on.
        mReadPrefix = true;

        const KZSD& data = envelope["data"];
        // Taken now: the post may end this instance before it throws.
        const std::string replyPump = mReplyPump.getName();
        try
        {
            KZEventPumps::getInstance()->obtain(envelope["pump"].asString()).post(data);
        }
        catch (const std::exception& error)
        {
            std::ostringstream shown;
            shown << envelope;
            LOG_UNHANDLED_EXCEPTION("handling request " + shown.str());
            KZSD request = envelope;
            request["reply"] = replyPump;
            // The child matches answers by the reqid of its request.
            if (!request.has("reqid") && data.isMap() && data.has("reqid")) request["reqid"] = data["reqid"];
            KZSD reply;
            reply["error"] = exception_class_name(error) + ": " + error.what();
            sendReply(reply, request, "reply");
        }
        return true;
    }

    bool KZLeapImpl::rstderr(const KZSD& event)
    {
        KZProcess::ReadPipe& err = mChild->getReadPipe(KZProcess::STDERR);
        while (err.find('\n') != std::string::npos)
        {
            KZ_INFOS("KZLeap") << mDesc << ": " << err.getline() << KZ_ENDL;
        }
        if (event["eof"].asBoolean() && err.size() > 0)
        {
            KZ_INFOS("KZLeap") << mDesc << ": " << err.read(err.size()) << KZ_ENDL;
        }
        else if (event["eof"].asBoolean())
        {
            KZ_DEBUGS("KZLeap") << mDesc << " ended, no partial line" << KZ_ENDL;
        }
        else
        {
            KZ_DEBUGS("KZLeap") << mDesc << " (still running, " << err.size() << " bytes pending)" << KZ_ENDL;
        }
        return false;
    }

    bool KZLeapImpl::bad_launch(const KZSD& event)
    {
        KZ_WARNS("KZLeap") << event["string"].asString() << KZ_ENDL;
        return false;
    }

    bool KZLeapImpl::done(const KZSD& event)
    {
        // The done pump has a well-known name: only our child's end counts.
        if (mChild->isRunning())
        {
            KZ_WARNS("KZLeap") << mDesc << ": ignoring an end event while the child runs" << KZ_ENDL;
            return false;
        }
        KZ_INFOS("KZLeap") << event["string"].asString() << KZ_ENDL;
        KZProcess::ReadPipe& out = mChild->getReadPipe(KZProcess::STDOUT);
        if (out.size() > 0)
        {
            KZ_WARNS("KZLeap") << "Discarding final " << out.size() << " bytes: " << out.peek(0, 50) << "..."
                               << KZ_ENDL;
        }
        KZProcess::ReadPipe& err = mChild->getReadPipe(KZProcess::STDERR);
        if (err.size() > 0)
        {
            KZ_WARNS("KZLeap") << "Final stderr " << err.size() << " bytes: " << err.peek(0, 50) << "..." << KZ_ENDL;
        }
        delete this;
        return false;
    }

    void KZLeapImpl::bad_protocol(const std::string& text)
    {
        KZ_WARNS("KZLeap") << mDesc << ": invalid protocol: " << text << KZ_ENDL;
        mStopped = true;
        mChild->kill();
    }

    void KZLeapImpl::onError(KZError::ELevel level, const std::string& message)
    {
        if (level < KZError::LEVEL_ERROR) return;
        // Any thread, inside the logging system, just before the program
        // ends: no frame will come to drive the pipes, so the last frame is
        // written straight away, for at most a bounded time.
        std::string error;
        KZProcess::WritePipe* in = mChild->getPipePtr<KZProcess::WritePipe>(error, KZProcess::STDIN);
        if (!in) return;
        KZSD data;
        data["type"] = "error";
        data["error"] = message;
        in->writeNow(frame(frameBody(mReplyPump.getName(), data)), kLastWordsTimeout);
    }
}

KZLeap::~KZLeap() = default;

KZLeap* KZLeap::create(const KZProcess::Params& params, bool raise)
{
    try
    {
        return new KZLeapImpl(params);
    }
    catch (const KZLeap::Error&)
    {
        if (raise) throw;
        return nullptr;
    }
}

KZLeap* KZLeap::create(const std::string& desc, const std::vector<std::string>& command, bool raise)
{
    KZProcess::Params params;
    params.desc = desc;
    if (!command.empty())
    {
        params.executable = command.front();
        params.args.assign(command.begin() + 1, command.end());
    }
    return create(params, raise);
}

KZLeap* KZLeap::create(const std::string& desc, const std::string& commandLine, bool raise)
{
    std::vector<std::string> command;
    KZStringUtil::getTokens(commandLine, command, " \t\r\n", "", "\"'", "\\");
    return create(desc, command, raise);
}
