// Shared helpers of the XML tests.
#pragma once

#include "kznestedtext.h"

#include "kzxmlnode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kzxmltest
{
    // The parsed root of a document, or null (the parse logs why).
    inline KZPointer<KZXMLNode> parse(const std::string& text, KZXMLNode* defaults = nullptr)
    {
        KZPointer<KZXMLNode> root;
        if (!KZXMLNode::parseBuffer(text.data(), text.size(), root, defaults)) return nullptr;
        return root;
    }

    inline void writeFile(const std::string& path, const std::string& contents)
    {
        std::ofstream out(path, std::ios::binary);
        out << contents;
    }

    inline std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The library's committed fixture of that name.
    inline std::string fixturePath(const std::string& name)
    {
        const char* sourceDir = std::getenv("KZ_TEST_SOURCE_DIR");
        EXPECT_NE(sourceDir, nullptr) << "KZ_TEST_SOURCE_DIR is not set";
        return std::string(sourceDir ? sourceDir : ".") + "/tests/fixtures/" + name;
    }

    // open * levels, then inner, then close * levels.
    using kztest::nestedText;
    inline std::string nested(const std::string& open, const std::string& close, int levels,
                              const std::string& inner = std::string())
    {
        return nestedText(open, close, levels, inner);
    }

    // Sets a process-wide parse switch for one scope.
    class ScopedSwitch
    {
    public:
        ScopedSwitch(bool& flag, bool value) : mFlag(flag), mSaved(flag) { mFlag = value; }
        ~ScopedSwitch() { mFlag = mSaved; }
        ScopedSwitch(const ScopedSwitch&) = delete;
        ScopedSwitch& operator=(const ScopedSwitch&) = delete;

    private:
        bool& mFlag;
        bool mSaved;
    };
}
