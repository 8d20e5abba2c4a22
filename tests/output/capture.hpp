/*
 * Memory-backed ends for an output, which also count their calls, so a test can check how often it
 * wrote or skipped a line as well as the text.
 */
#pragma once
// An output bound to memory: every byte written lands in `bytes`; input comes from `input`.
#include <string>

#include "output/output.hpp"

namespace qls::output::testing {

class StringSink final : public Sink {
public:
    void write(std::string_view b) override {
        bytes += b;
        ++writes;
    }
    std::string bytes;
    int writes = 0;
};

class StringInput final : public Input {
public:
    explicit StringInput(std::string text) : text(std::move(text)) {}
    void skip_line() override {
        // For "a\nb" the position goes from 0 to 2 and then to 3, where it stays.
        const auto nl = text.find('\n', pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        ++calls;
    }
    std::string text;
    std::size_t pos = 0;
    int calls = 0;
};

// The sink and input are declared before the output because members are built in that order and
// the output's constructor receives both.
struct Capture {
    StringSink sink;
    StringInput input{""};
    Output out;
    Capture(Mode mode, std::uint8_t verbosity = 0, bool terminal = false, bool color = false)
        : out(mode, verbosity, terminal, color, sink, input) {}
};

}  // namespace qls::output::testing
