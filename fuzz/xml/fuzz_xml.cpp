// Feeds arbitrary bytes to the XML reader in pieces whose sizes the input chooses, and
// checks what must hold whatever the text: tokens lie inside the stream in order, views
// match the bytes at their offsets, pending text never passes the cap by more than the last
// piece, and a read never stops without a reason. The maven version list runs over the
// same bytes as a whole document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "maven/metadata_versions.hpp"
#include "xml/reader.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool lines = (data[0] & 1) != 0;
    const std::size_t cap = 64 + (data[0] >> 1) * 8;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    qls::xml::Reader reader(qls::xml::Options{cap, lines});
    std::string stream;  // everything fed, to compare views against
    std::uint64_t last_end = 0;
    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t piece = 1 + static_cast<unsigned char>(input[at]) % 32;
        const std::string_view chunk = input.substr(at, piece);
        at += piece;
        reader.feed(chunk);
        stream.append(chunk);
        if (at >= input.size()) reader.finish();
        while (true) {
            const qls::xml::Next n = reader.next();
            if (n.status == qls::xml::Status::token) {
                const qls::xml::Token& t = n.token;
                check(t.begin >= last_end && t.begin < t.end && t.end <= stream.size());
                const std::string_view whole = std::string_view(stream).substr(t.begin, t.end - t.begin);
                if (!t.value.empty()) check(whole.find(t.value) != std::string_view::npos);
                last_end = t.end;
                continue;
            }
            if (n.status == qls::xml::Status::error) {
                check(n.error.offset >= reader.position() && n.error.offset <= stream.size());
                reader.recover();
                last_end = reader.position();
                check(last_end == stream.size());
                continue;
            }
            if (n.status == qls::xml::Status::need_more) check(reader.pending().size() <= cap + piece);
            if (n.status == qls::xml::Status::end) check(reader.position() == stream.size());
            break;
        }
    }

    qls::maven::MetadataVersions versions(input);
    while (auto v = versions.next()) check(v->data() >= input.data() && v->data() + v->size() <= input.data() + input.size());
    return 0;
}
