#pragma once
// A 128-bit UUID: read in the four text forms users and stored files write, written in the
// simple (32 digits) and hyphenated (8-4-4-4-12) forms, and derived from names (versions 3 and 5).
#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/expected.hpp"

namespace qls {

class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr Uuid() = default;  // the nil UUID
    constexpr explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

    // Accepts 32 hex digits, the hyphenated form (36), that form in braces (38) or after
    // "urn:uuid:" (45); digits of either case. The error is a one-line text.
    static expected<Uuid, std::string> parse(std::string_view text);

    // MD5 of the name bytes alone, marked version 3 (the offline player identity has no namespace).
    static Uuid md5_name(std::string_view name);
    // RFC 4122 name-based UUIDs: version 3 (MD5) and version 5 (SHA-1) of namespace + name.
    static Uuid v3(const Uuid& ns, std::string_view name);
    static Uuid v5(const Uuid& ns, std::string_view name);

    std::string simple() const;      // 32 lower-case hex digits
    std::string hyphenated() const;  // 36 characters, lower case

    const Bytes& bytes() const { return bytes_; }
    bool is_nil() const;
    std::uint8_t version() const { return bytes_[6] >> 4; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes bytes_{};
};

}  // namespace qls
