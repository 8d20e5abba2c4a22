// The library lists of the vendor's sample versions (and a loader version over one of them)
// resolved on Linux, against lists worked out from the rules by
// data/libraries/expected_libraries.py.
#include "base/hierarchy.hpp"
#include "base/libraries.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "install_steps_support.hpp"
#include "json/sha1.hpp"
#include "support/vendor_samples.hpp"

namespace qls::base {
namespace {

// Reads one expected library per line. A missing list is recorded as a failure and gives no lines,
// so the comparison that follows fails as well unless the version has no libraries.
std::vector<std::string> expected_lines(const std::string& root) {
    std::ifstream in(std::string(QLS_TEST_DATA) + "/libraries/" + root + ".tsv");
    EXPECT_TRUE(in) << root;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Builds a row of six columns parted by tabs: kind, coordinate, path, address, size and hash, with
// "-" for a missing value. The empty base folder keeps the path relative, and generic_string keeps
// forward slashes, so rows do not depend on the scratch folder.
std::string line_of(const LoadedLibrary& library) {
    auto file = library_file({}, library);
    const auto& d = library.download;
    return std::string(library.natives ? "natives" : "class") + "\t" + library.gav.text() + "\t" +
           (file ? file->generic_string() : "<unsafe>") + "\t" + (d ? d->url : "-") + "\t" +
           (d && d->size ? std::to_string(*d->size) : "-") + "\t" + (d && d->sha1 ? json::sha1_hex(*d->sha1) : "-");
}

TEST(LibrariesVendor, EverySampleResolvesToItsExpectedList) {
    test::ScratchDir dir;
    Installer installer = test::installer_in(dir.path());
    // Puts a document at id/id.json under the versions folder, the place load_hierarchy is
    // expected to read it from.
    const auto place = [&](const std::filesystem::path& document, const std::string& id) {
        std::filesystem::create_directories(installer.versions_dir / id);
        std::filesystem::copy_file(document, installer.versions_dir / id / (id + ".json"));
    };
    // Every sample is placed before any is loaded, so a version that inherits from another finds
    // its parent.
    for (const auto& sample : std::filesystem::directory_iterator(qls::test::vendor_samples() / "mojang/versions"))
        place(sample.path(), sample.path().stem().string());
    // The file is stored under a name that differs from the version's id, so the id is given by
    // hand.
    place(qls::test::vendor_samples() / "forge/version-1.20.1-47.4.9.json", "1.20.1-forge-47.4.9");
    const std::vector<std::string> roots = {"rd-132211", "b1.7.3", "1.5.2",   "1.7.10",  "1.12.2",
                                            "1.16.5",    "1.20.1", "1.21.4",  "1.21.11", "1.20.1-forge-47.4.9"};
    for (const std::string& root : roots) {
        installer.version = root;
        test::EventLog log;
        auto hierarchy = load_hierarchy(installer, log);
        ASSERT_TRUE(hierarchy) << root << ": " << test::origin_of(hierarchy.error());
        auto libraries = resolve_libraries(*hierarchy, {});
        ASSERT_TRUE(libraries) << root;
        std::vector<std::string> lines;
        for (const LoadedLibrary& library : *libraries) lines.push_back(line_of(library));
        // Compares whole lists, so the order of the libraries counts as well as their content.
        EXPECT_EQ(lines, expected_lines(root)) << root;
    }
}

}  // namespace
}  // namespace qls::base
