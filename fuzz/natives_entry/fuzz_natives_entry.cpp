// An archive entry chosen for extraction lands as one plain file name directly in the
// natives directory, and only a native library's name.
#include "base/natives.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const auto target = qls::base::natives_entry_target(name);
    if (!target) return 0;
    const std::string& file = target->file_name;
    if (file.empty() || file == "." || file == "..") std::abort();
    if (file.find_first_of(std::string("/\\\0", 3)) != std::string::npos) std::abort();
    if (!qls::base::is_native_library(file)) std::abort();
    const std::filesystem::path joined = (std::filesystem::path("/natives") / file).lexically_normal();
    if (joined.parent_path() != "/natives") std::abort();
    // The normalized entry path ends with the file and climbs nowhere.
    const std::string& entry = target->entry;
    if (entry.size() < file.size() || entry.compare(entry.size() - file.size(), file.size(), file) != 0) std::abort();
    if (entry.front() == '/' || ("/" + entry + "/").find("/../") != std::string::npos) std::abort();
    return 0;
}
