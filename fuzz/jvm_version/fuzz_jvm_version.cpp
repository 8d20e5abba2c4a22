// Feeds arbitrary "-version" output to the version reader and checks what must hold for
// any runtime's answer: the version is a stretch of one line between two quotes, and its
// major is the one the version text alone gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/jvm_version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view output(reinterpret_cast<const char*>(data), size);
    auto quoted = qls::base::quoted_java_version(output);
    auto parsed = qls::base::parse_java_version_output(output);
    if (!quoted) {
        if (parsed) std::abort();
        return 0;
    }
    if (quoted->find('"') != std::string_view::npos || quoted->find('\n') != std::string_view::npos)
        std::abort();
    if (quoted->data() < output.data() || quoted->data() + quoted->size() > output.data() + output.size())
        std::abort();
    auto major = qls::base::java_major_version(*quoted);
    if (major.has_value() != parsed.has_value()) std::abort();
    if (parsed && (parsed->major != *major || parsed->version != *quoted)) std::abort();
    if (major) {
        auto fit = qls::base::jvm_fit(*major, 17);
        if (fit.compatible != (*major >= 17) || fit.major_distance != (fit.compatible ? *major - 17 : 0))
            std::abort();
    }
    return 0;
}
