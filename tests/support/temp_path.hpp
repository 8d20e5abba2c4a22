#pragma once
// Temporary files of the tests go to the process's temporary directory ($TMPDIR, else /tmp),
// so that a run given a directory of its own can check that it leaves nothing behind.
#include <filesystem>
#include <string>
#include <string_view>

namespace qls::test {

// A mkdtemp / mkstemp template: `name` (ending in "XXXXXX") in the temporary directory.
inline std::string temp_template(std::string_view name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

}  // namespace qls::test
