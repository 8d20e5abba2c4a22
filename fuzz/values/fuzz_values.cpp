// Feeds arbitrary text to the value readers and the command-line parser: none may crash, and
// what a reader accepts must survive its own written form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/uuid.hpp"
#include "maven/gav.hpp"
#include "parse/cli_args.hpp"
#include "parse/start_version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto u = qls::Uuid::parse(text)) {
        auto again = qls::Uuid::parse(u->hyphenated());
        if (!again || *again != *u) std::abort();
    }
    if (auto gav = qls::maven::Gav::parse(std::string(text))) {
        auto again = qls::maven::Gav::parse(gav->text());
        if (!again || !(*again == *gav)) std::abort();
        if (gav->file().is_absolute()) std::abort();
        (void)gav->url_path();
        (void)gav->with_version("1");
    }
    (void)qls::parse::parse_start_version(text);
    (void)qls::parse::parse_resolution(text);
    (void)qls::parse::wildcard_match(text.substr(0, size / 2), text.substr(size / 2));

    // The same bytes as a command line, split at NUL bytes.
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size && args.size() < 64; ++i) {
        if (i == size || text[i] == '\0') {
            args.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    qls::parse::ParseEnv env;
    env.width = 20 + size % 130;
    (void)qls::parse::parse_command_line("quillstone", args, env);
    return 0;
}
