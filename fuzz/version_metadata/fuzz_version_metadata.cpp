// Feeds arbitrary bytes to the version document readers of every kind: they must agree with
// each other, and a document that reads writes back to one that reads back equal.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../../tests/json/kinds.hpp"
#include "base/version_metadata.hpp"
#include "json/json.hpp"

namespace {

namespace json = qls::json;
using qls::base::VersionMetadata;

int memory_file() {
    static int fd = memfd_create("fuzz-version", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view doc(reinterpret_cast<const char*>(data), size);
    int fd = memory_file();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, doc.data(), doc.size(), 0) != static_cast<ssize_t>(doc.size())) std::abort();
    lseek(fd, 0, SEEK_SET);
    auto from_file = qls::base::deserialize_version_metadata_file(fd);
    // The stream reader refills after every byte, the file reader every 8192 bytes.
    kinds::OneByteStream stream(doc);
    auto from_stream = qls::base::deserialize_version_metadata_zip(stream);
    auto from_text = qls::base::deserialize_version_metadata_slice(doc);

    if (from_file.has_value() != from_stream.has_value()) std::abort();
    if (from_file && !(*from_file == *from_stream)) std::abort();
    if (!from_file && from_file.error().text() != from_stream.error().text()) std::abort();
    if (from_text && (!from_file || !(*from_text == *from_file))) std::abort();
    if (!from_text && !from_file && from_text.error().text() != from_file.error().error().text()) std::abort();

    if (from_file) {
        auto written = json::to_string(*from_file);
        // Only a library path that is not UTF-8 cannot be written.
        if (!written) return 0;
        auto back = qls::base::deserialize_version_metadata_slice(*written);
        if (!back || !(*back == *from_file)) std::abort();
    }
    return 0;
}
