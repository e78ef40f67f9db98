// Drives the client from a child process over its standard input and output
// (the event protocol):
//
//   KZLeap::create("script", "python3 \"/path/my script.py\" --verbose");
//
// Every message names an event pump and carries one KZSD value. The child
// sends frames of
//   <decimal body length>:<body>      body: {"pump": name, "data": event} in notation
// and each is posted on the client pump it names. The client writes frames of
//   <decimal body length>:<body>      body: "<? KZSD/Binary ?>\n" and the same map in binary
// for every event on the child's reply pump and on the pumps it asked to hear.
// The first frame tells the child its reply pump and its command pump
// (KZLeapListener): {"pump": reply, "data": {"command": name, "features": {}}}.
// Nothing follows a body; a child must not end its frames with a line feed.
// What a child sends is bounded: a body longer than cMaxFrameLength, or data
// nested deeper than cMaxDepth, is a protocol error that ends the child.
//
// The child's standard error goes to the log line by line. An instance owns
// itself and deletes itself when its child ends; the pointer create() returns
// is only a handle. Threads: the main thread, except for the fatal-error hook.
#pragma once

#include "kzexception.h"
#include "kzinstancetracker.h"
#include "kzprocess.h"
#include "kzsdparser.h"
#include "kzstdtypes.h"

#include <string>
#include <vector>

class KZLeap : public KZInstanceTracker<KZLeap>
{
public:
    class Error : public KZException
    {
    public:
        explicit Error(const std::string& what) : KZException(what) {}
    };

    // The longest body accepted from a child, in bytes.
    static constexpr U64 cMaxFrameLength = 16 << 20;
    // The deepest nesting accepted in a child's message, the envelope counted.
    static constexpr S32 cMaxDepth = KZSDParser::DEFAULT_MAX_DEPTH;

    // The new instance, or (with raise false) null when the child could not
    // be started; with raise true that failure throws Error. The params name
    // no files: the three standard streams are piped here.
    static KZLeap* create(const KZProcess::Params& params, bool raise = true);
    // command: the program, then its arguments.
    static KZLeap* create(const std::string& desc, const std::vector<std::string>& command, bool raise = true);
    // commandLine: split as a shell would split words (blanks, both quotes,
    // backslash escapes), but no shell runs it.
    static KZLeap* create(const std::string& desc, const std::string& commandLine, bool raise = true);

    virtual ~KZLeap();

protected:
    KZLeap() = default;
};
