// Feeds arbitrary bytes to the runtime file list reader: a list that reads writes back to one
// that reads back equal, and the link check answers for every list without fault.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

#include "base/path_component.hpp"
#include "base/runtime_manifest.hpp"
#include "json/json.hpp"

namespace {

int memory_file() {
    static int fd = memfd_create("fuzz-runtime", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view doc(reinterpret_cast<const char*>(data), size);
    int fd = memory_file();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, doc.data(), doc.size(), 0) != static_cast<ssize_t>(doc.size())) std::abort();
    lseek(fd, 0, SEEK_SET);
    auto manifest = qls::base::read_jvm_manifest(fd);
    if (!manifest) return 0;

    std::vector<qls::base::TreeLink> links;
    for (const auto& [key, file] : manifest->files)
        if (const auto* link = std::get_if<qls::base::JvmManifestLink>(&file.kind))
            links.push_back({key, link->target});
    (void)qls::base::check_link_targets(links);

    auto written = qls::json::to_string(*manifest);
    if (!written) std::abort();
    auto back = qls::json::from_text<qls::base::JvmManifest>(*written);
    if (!back || !(*back == *manifest)) std::abort();
    return 0;
}
