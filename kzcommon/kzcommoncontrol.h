// Reads settings without depending on the settings library: a request to the
// settings event API on the pump "KZViewerControl", answered during the post.
//
//   KZSD sizes = KZ::CommonControl::get("Global", "ThreadPoolSizes");
//
// Main thread (where the settings event API answers). Each call listens for
// its reply on a private pump of its own name, so calls may nest.
#pragma once

#include "kzexception.h"
#include "kzsd.h"

#include <string>

namespace KZ
{
    class CommonControl
    {
    public:
        class Error : public KZException
        {
        public:
            explicit Error(const std::string& what) : KZException(what) {}
        };
        // Nobody answered during the post.
        class NoListener : public Error
        {
        public:
            explicit NoListener(const std::string& what) : Error(what) {}
        };
        // The settings event API answered with an "error".
        class ParamError : public Error
        {
        public:
            explicit ParamError(const std::string& what) : Error(what) {}
        };

        // Sends the request, with "reply" set to the private pump, and returns
        // the answer without its "error" and "reqid".
        static KZSD access(const KZSD& request);
        // The setting's value; undefined when the answer has none.
        static KZSD get(const std::string& group, const std::string& key);
    };
}
