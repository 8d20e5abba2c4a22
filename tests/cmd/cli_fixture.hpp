#pragma once
// A `Cli` whose output lands in memory, in either mode, without colours and off a terminal
// unless asked.
#include <string>

#include "cmd/cli.hpp"
#include "output/capture.hpp"

namespace qls::cmd::testing {

struct CliCapture {
    output::testing::StringSink sink;
    output::testing::StringInput input{""};
    Cli cli;
    explicit CliCapture(output::Mode mode, std::uint8_t verbosity = 0, bool terminal = false)
        : cli{"main", "main/quillstone_msa.json", "", output::Output(mode, verbosity, terminal, false, sink, input)} {}
    const std::string& bytes() const { return sink.bytes; }
};

}  // namespace qls::cmd::testing
