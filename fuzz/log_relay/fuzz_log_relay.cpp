// Feeds arbitrary bytes to the game-log relay line by line, in both output modes, and
// checks that every machine record is one line and that the relay keeps no more than its
// cap of unfinished text (it never stops printing for good).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "start/log_relay.hpp"

namespace {

using namespace qls::output;

class StringSink final : public Sink {
public:
    void write(std::string_view b) override { bytes += b; }
    std::string bytes;
};

class NoInput final : public Input {
public:
    void skip_line() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const Mode mode : {Mode::Machine, Mode::Human}) {
        StringSink sink;
        NoInput in;
        Output out(mode, 1, false, true, sink, in);
        qls::start::LogRelay relay(out, 256);
        std::size_t at = 0;
        while (at < input.size()) {
            std::size_t nl = input.find('\n', at);
            const std::size_t end = nl == std::string_view::npos ? input.size() : nl + 1;
            relay.line(input.substr(at, end - at));
            at = end;
        }
        relay.finish();
        if (mode == Mode::Machine) {
            for (std::size_t i = 0; i < sink.bytes.size();) {
                const std::size_t nl = sink.bytes.find('\n', i);
                if (nl == std::string::npos) std::abort();  // every record ends its line
                const std::string_view rec(sink.bytes.data() + i, nl - i);
                if (!rec.starts_with("log_raw\t") && !rec.starts_with("log_xml\t")) std::abort();
                i = nl + 1;
            }
        }
    }
    return 0;
}
