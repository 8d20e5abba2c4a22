// Feeds arbitrary bytes, as the profile entry of an installer archive, to both install profile
// readers: the archive reader must agree with the in-memory one, and a profile that reads
// writes back to one that reads back equal.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../../tests/zip/zip_builder.hpp"
#include "forge/install_profile.hpp"
#include "json/json.hpp"
#include "zip/archive.hpp"

namespace {

namespace forge = qls::forge;
namespace json = qls::json;

// The records hold no equality of their own; the fuzzer's is member by member.
bool same(const forge::InstallDataEntry& a, const forge::InstallDataEntry& b) {
    return a.client == b.client && a.server == b.server;
}

bool same(const forge::InstallProcessor& a, const forge::InstallProcessor& b) {
    return a.jar == b.jar && a.sides == b.sides && a.classpath == b.classpath && a.args == b.args &&
           a.outputs == b.outputs;
}

bool same(const forge::InstallLibrary& a, const forge::InstallLibrary& b) {
    return a.name == b.name && a.downloads.artifact == b.downloads.artifact;
}

template <class T>
bool same_list(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

bool same(const forge::ModernInstallProfile& a, const forge::ModernInstallProfile& b) {
    if (a.minecraft != b.minecraft || a.json != b.json || a.path != b.path) return false;
    if (!same_list(a.libraries, b.libraries) || !same_list(a.processors, b.processors)) return false;
    if (a.data.size() != b.data.size()) return false;
    for (const auto& [key, entry] : a.data) {
        auto it = b.data.find(key);
        if (it == b.data.end() || !same(entry, it->second)) return false;
    }
    return true;
}

bool same(const forge::LegacyInstallProfile& a, const forge::LegacyInstallProfile& b) {
    if (!(a.install.path == b.install.path) || a.install.file_path != b.install.file_path) return false;
    if (!a.version_info || !b.version_info) return a.version_info == b.version_info;
    return *a.version_info == *b.version_info;
}

// A stored (uncompressed) one-entry archive in a memory file, rewritten for every input.
qls::zip::Archive archive_of(std::string_view doc) {
    static const int fd = memfd_create("fuzz-install-profile", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    qls::zip::testing::BuildEntry entry;
    entry.name = "install_profile.json";
    entry.data = std::string(doc);
    entry.method = 0;
    const std::string bytes = qls::zip::testing::build_zip({entry}).bytes;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    auto archive = qls::zip::Archive::open("/proc/self/fd/" + std::to_string(fd));
    if (!archive) std::abort();
    return std::move(*archive);
}

template <class Profile, class ReadEntry>
void check(const qls::zip::Archive& archive, std::string_view doc, ReadEntry read_entry) {
    auto entry = archive.open_entry(std::size_t{0});
    if (!entry) std::abort();
    auto from_entry = read_entry(*entry);
    auto from_text = json::from_text<Profile>(doc);
    // The text reader also refuses anything after the document; otherwise the two agree.
    if (from_text && (!from_entry || !same(*from_text, *from_entry))) std::abort();
    if (!from_entry) return;
    auto written = json::to_string(*from_entry);
    if (!written) return;  // only a text that is not UTF-8 cannot be written
    auto back = json::from_text<Profile>(*written);
    if (!back || !same(*back, *from_entry)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view doc(reinterpret_cast<const char*>(data), size);
    const qls::zip::Archive archive = archive_of(doc);
    check<forge::LegacyInstallProfile>(archive, doc,
                                       [](qls::zip::EntryReader& e) { return forge::read_legacy_install_profile(e); });
    check<forge::ModernInstallProfile>(archive, doc,
                                       [](qls::zip::EntryReader& e) { return forge::read_modern_install_profile(e); });
    return 0;
}
