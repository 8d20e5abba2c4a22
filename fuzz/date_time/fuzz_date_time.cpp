// Any text either fails with one of the four kinds or reads to a value whose written
// form reads back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/date_time.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = qls::parse_date_time_lenient(text);
    if (!parsed) {
        if (qls::date_time_error_text(parsed.error()).empty()) std::abort();
        return 0;
    }
    auto again = qls::parse_date_time_lenient(qls::format_date_time(*parsed));
    if (!again || !(*again == *parsed)) std::abort();
    return 0;
}
