#pragma once
// Helpers of the Forge-family tests: a scratch folder, small archives written into it and
// the vendor's sample documents.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/vendor_samples.hpp"
#include "zip/archive.hpp"
#include "support/temp_path.hpp"
#include "zip/zip_builder.hpp"

namespace qls::forge::test {

namespace fs = std::filesystem;
using qls::test::vendor_samples;

class Scratch {
public:
    Scratch() {
        std::string tmpl = qls::test::temp_template("qls-forge-test-XXXXXX");
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
        dir_ = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& dir() const { return dir_; }
    fs::path operator/(const fs::path& rel) const { return dir_ / rel; }

private:
    fs::path dir_;
};

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// An archive of these entries (deflated unless `stored`), as bytes.
inline std::string archive_bytes(const std::vector<std::pair<std::string, std::string>>& entries,
                                 bool stored = false) {
    std::vector<zip::testing::BuildEntry> build;
    for (const auto& [name, data] : entries) {
        zip::testing::BuildEntry e;
        e.name = name;
        e.data = data;
        e.method = stored ? 0 : 8;
        build.push_back(std::move(e));
    }
    return zip::testing::build_zip(build).bytes;
}

// Throws when the archive does not open: that fails the calling test, not the program.
inline zip::Archive open_archive(const fs::path& file) {
    auto archive = zip::Archive::open(file);
    if (!archive) throw std::runtime_error("cannot open " + file.string() + ": " + archive.error().text());
    return std::move(*archive);
}

}  // namespace qls::forge::test
