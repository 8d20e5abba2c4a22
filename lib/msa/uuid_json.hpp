#pragma once
// UUID members: the game profile's "id" (exactly 32 hex digits, either case) and the account
// database's "uuid" (any of the four text forms). Both are written hyphenated, lower case.
#include <string>
#include <string_view>

#include "core/uuid.hpp"
#include "json/codec.hpp"

namespace qls::msa {

template <bool SimpleOnly>
struct UuidCodecOf {
    template <class R>
    static bool read(R& r, Uuid& out) {
        json::Token t = r.peek();
        if (t != json::Token::string) return r.unexpected(t, "a UUID string");
        std::string_view text;
        if (!r.read_string(text)) return false;
        if (SimpleOnly && text.size() != 32)
            return r.fail("invalid length: expected 32 hexadecimal digits, found " + std::to_string(text.size()));
        auto uuid = Uuid::parse(text);
        if (!uuid) return r.fail(std::move(uuid).error());
        out = *uuid;
        return true;
    }
    static bool write(json::Writer& w, const Uuid& v) { return w.string(v.hyphenated()); }
};

using SimpleUuidCodec = UuidCodecOf<true>;
using AnyUuidCodec = UuidCodecOf<false>;

}  // namespace qls::msa
