/*
 * Converts UUIDs between text and 16 bytes, and derives them from names by hashing. Parsing picks
 * the form by length alone, checks what surrounds the digits, then leaves the digits to one shared
 * reader. The name-based constructors share one digest routine and differ in hash, namespace and
 * version number. Bytes keep the order of the text, the first digit pair being byte 0.
 */
#include "core/uuid.hpp"

#include <openssl/evp.h>

#include <cstdlib>

namespace qls {
namespace {

constexpr std::string_view urn_prefix = "urn:uuid:";
constexpr char hex_digits[] = "0123456789abcdef";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Positions in messages count from 1, in bytes of the whole input.
std::string position_text(std::size_t pos) { return std::to_string(pos + 1); }

std::string bad_character(std::string_view whole, std::size_t pos) {
    return "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `" +
           std::string(1, whole[pos]) + "` at " + position_text(pos);
}

// Reads 32 digits, with hyphens after digit 8, 12, 16 and 20 when `hyphens` is set.
// `offset` is where `body` starts inside `whole`, for the error position.
expected<Uuid, std::string> read_digits(std::string_view whole, std::size_t offset, bool hyphens) {
    Uuid::Bytes bytes{};
    std::size_t digit = 0;
    // The caller has checked the total length, so this cut holds exactly 32 digit places and
    // `digit / 2` stays below 16. It also drops a closing brace.
    std::string_view body = whole.substr(offset, hyphens ? 36 : 32);
    for (std::size_t i = 0; i < body.size(); ++i) {
        bool hyphen_place = hyphens && (i == 8 || i == 13 || i == 18 || i == 23);
        if (hyphen_place) {
            if (body[i] != '-') {
                // A hex digit here means the groups are misplaced; any other character is reported
                // as invalid in itself.
                if (hex_value(body[i]) < 0) return unexpected(bad_character(whole, offset + i));
                return unexpected(std::string(
                    "invalid group structure: expected groups of 8, 4, 4, 4 and 12 digits separated by `-`"));
            }
            continue;
        }
        int v = hex_value(body[i]);
        if (v < 0) {
            if (body[i] == '-')
                return unexpected(std::string(
                    "invalid group structure: expected groups of 8, 4, 4, 4 and 12 digits separated by `-`"));
            return unexpected(bad_character(whole, offset + i));
        }
        // The first digit of a pair fills the high half: "a7" gives 0xa0, then 0xa7.
        bytes[digit / 2] = static_cast<std::uint8_t>(bytes[digit / 2] | (digit % 2 == 0 ? v << 4 : v));
        ++digit;
    }
    return Uuid(bytes);
}

// A null `ns` hashes the name alone; otherwise the 16 namespace bytes go in before the name.
Uuid digest_uuid(const EVP_MD* md, const Uuid* ns, std::string_view name, unsigned version) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, md, nullptr) == 1 &&
              (!ns || EVP_DigestUpdate(ctx, ns->bytes().data(), ns->bytes().size()) == 1) &&
              EVP_DigestUpdate(ctx, name.data(), name.size()) == 1 && EVP_DigestFinal_ex(ctx, out, &len) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok || len < 16) std::_Exit(101);  // the digest engine failing is not recoverable
    Uuid::Bytes bytes{};
    // SHA-1 yields 20 bytes, of which the last four are dropped; MD5 yields just 16.
    for (std::size_t i = 0; i < 16; ++i) bytes[i] = out[i];
    // The version replaces the high half of byte 6: with version 5, 0xab becomes 0x5b.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | (version << 4));
    // The top two bits of byte 8 become 10, the RFC 4122 variant: 0xff becomes 0xbf.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    return Uuid(bytes);
}

}  // namespace

expected<Uuid, std::string> Uuid::parse(std::string_view text) {
    switch (text.size()) {
        case 32: return read_digits(text, 0, false);
        case 36: return read_digits(text, 0, true);
        case 38:
            if (text.front() != '{') return unexpected(bad_character(text, 0));
            if (text.back() != '}') return unexpected(bad_character(text, 37));
            return read_digits(text, 1, true);
        case 45:
            // The prefix is matched case-sensitively, and the first differing character is the one
            // reported.
            for (std::size_t i = 0; i < urn_prefix.size(); ++i)
                if (text[i] != urn_prefix[i]) return unexpected(bad_character(text, i));
            return read_digits(text, urn_prefix.size(), true);
        default:
            return unexpected("invalid length: expected 32, 36, 38 or 45 characters, found " +
                              std::to_string(text.size()));
    }
}

Uuid Uuid::md5_name(std::string_view name) { return digest_uuid(EVP_md5(), nullptr, name, 3); }
Uuid Uuid::v3(const Uuid& ns, std::string_view name) { return digest_uuid(EVP_md5(), &ns, name, 3); }
Uuid Uuid::v5(const Uuid& ns, std::string_view name) { return digest_uuid(EVP_sha1(), &ns, name, 5); }

std::string Uuid::simple() const {
    std::string out;
    out.reserve(32);
    for (auto b : bytes_) {
        out += hex_digits[b >> 4];
        out += hex_digits[b & 0x0f];
    }
    return out;
}

std::string Uuid::hyphenated() const {
    std::string s = simple();
    // Inserted from the back so that the earlier digit offsets still hold; the hyphens end up at
    // 8, 13, 18 and 23.
    for (std::size_t pos : {20, 16, 12, 8}) s.insert(pos, 1, '-');
    return s;
}

bool Uuid::is_nil() const {
    for (auto b : bytes_)
        if (b) return false;
    return true;
}

}  // namespace qls
