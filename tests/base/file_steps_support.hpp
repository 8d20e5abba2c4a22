#pragma once
// Helpers of the natives, legacy asset and launch path tests: file contents, directory
// listings, and the origin of an `Internal` error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "base/error.hpp"
#include "jvm_fake_java.hpp"

namespace qls::base::test {

inline std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::filesystem::path write_file(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

// Every name in `dir`, hidden ones included (a leftover temporary would show here).
inline std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The origin of an `Internal` error, or a marker naming what the error was instead.
inline std::string origin_of(const Error& error) {
    const auto* internal = error.get_if<Internal>();
    return internal ? internal->origin : "<not Internal>";
}

}  // namespace qls::base::test
