// Any pattern either compiles and matches without trouble, or fails with one of the
// three message forms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/regex.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view pattern(reinterpret_cast<const char*>(data), size);
    auto compiled = qls::Regex::compile(pattern);
    if (!compiled) {
        const std::string& e = compiled.error();
        if (e.rfind("regex parse error:\n", 0) != 0 &&
            e != "Compiled regex exceeds size limit of 10485760 bytes." && e != "error building NFA")
            std::abort();
        return 0;
    }
    if (compiled->source() != pattern) std::abort();
    (void)compiled->search(pattern);
    (void)compiled->search("10.0.19045");
    return 0;
}
