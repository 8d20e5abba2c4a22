#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "zip/archive.hpp"

namespace qls::zip::testing {

inline std::string data_path(const std::string& name) { return std::string(QLS_TEST_DATA) + "/" + name; }

inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Reads the whole entry in reads of `chunk` bytes; the error text on failure.
inline expected<std::string, ZipError> read_all(EntryReader& reader, std::size_t chunk = 8192) {
    std::string out;
    std::string buf(chunk, '\0');
    for (;;) {
        auto got = reader.read(buf.data(), chunk);
        if (!got) return unexpected(got.error());
        if (*got == 0) return out;
        out.append(buf.data(), *got);
    }
}

}  // namespace qls::zip::testing
