// Feeds arbitrary bytes to every reader kind, as an untyped value and as a record with every
// kind of member, and checks that the kinds agree with each other and that a value written
// back reads back equal.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../../tests/json/samples.hpp"
#include "json/json.hpp"

namespace {

namespace json = qls::json;

// Hands the input out in chunks whose sizes come from the input itself.
class ChunkStream : public json::ByteStream {
public:
    ChunkStream(std::string_view text, unsigned seed) : text_(text), seed_(seed | 1) {}
    qls::expected<std::size_t, qls::AnyError> read(char* buf, std::size_t n) override {
        seed_ = seed_ * 1103515245u + 12345u;
        std::size_t want = 1 + (seed_ >> 16) % 7;
        std::size_t k = std::min(std::min(want, n), text_.size() - pos_);
        std::copy(text_.data() + pos_, text_.data() + pos_ + k, buf);
        pos_ += k;
        return k;
    }

private:
    std::string_view text_;
    unsigned seed_;
    std::size_t pos_ = 0;
};

int memory_file() {
    static int fd = memfd_create("fuzz-json", 0);
    return fd;
}

template <class T>
void check_kinds(std::string_view doc) {
    int fd = memory_file();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, doc.data(), doc.size(), 0) != static_cast<ssize_t>(doc.size())) std::abort();
    lseek(fd, 0, SEEK_SET);
    auto from_file = json::from_file<T>(fd);
    ChunkStream s(doc, doc.empty() ? 1u : static_cast<unsigned char>(doc[0]));
    auto from_stream = json::from_stream<T>(s);
    auto from_text = json::from_text<T>(doc);
    // The file and stream readers see the same bytes through different refills.
    if (from_file.has_value() != from_stream.has_value()) std::abort();
    if (!from_file && from_file.error().text() != from_stream.error().text()) std::abort();
    // What the text reader accepts, the others accept too (they ignore what follows).
    if (from_text && !from_stream) std::abort();
    if (!from_text && !from_stream && from_text.error().text() != from_stream.error().error().text()) std::abort();
    if (from_text) {
        auto written = json::to_string(*from_text);
        if (!written) std::abort();
        auto again = json::from_text<T>(*written);
        if (!again || !(*again == *from_text)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view doc(reinterpret_cast<const char*>(data), size);
    check_kinds<json::Value>(doc);
    check_kinds<sample::Sample>(doc);
    if (auto v = json::from_text<json::Value>(doc)) {
        auto s = json::from_content<sample::Sample>(*v);
        (void)s;
    }
    return 0;
}
