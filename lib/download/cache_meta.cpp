#include "download/cache_meta.hpp"

#include <charconv>
#include <utility>

namespace qls::download {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void append_optional(std::string& out, const std::optional<std::string>& s) {
    if (s) {
        append_json_string(out, *s);
    } else {
        out += "null";
    }
}

// A strict reader over the side file's text; every failure makes the whole file unusable.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    std::optional<CacheMeta> meta() {
        CacheMeta m;
        bool have_url = false, have_size = false, have_sha1 = false, have_etag = false, have_lm = false;
        skip_ws();
        if (!eat('{')) return std::nullopt;
        skip_ws();
        if (!eat('}')) {
            for (;;) {
                skip_ws();
                std::string key;
                if (!string(key)) return std::nullopt;
                skip_ws();
                if (!eat(':')) return std::nullopt;
                skip_ws();
                bool ok = true;
                if (key == "url") {
                    ok = !std::exchange(have_url, true) && string(m.url);
                } else if (key == "size") {
                    ok = !std::exchange(have_size, true) && u32(m.size);
                } else if (key == "sha1") {
                    ok = !std::exchange(have_sha1, true) && digest(m.sha1);
                } else if (key == "etag") {
                    ok = !std::exchange(have_etag, true) && optional_string(m.etag);
                } else if (key == "last_modified") {
                    ok = !std::exchange(have_lm, true) && optional_string(m.last_modified);
                } else {
                    ok = skip_value(0);
                }
                if (!ok) return std::nullopt;
                skip_ws();
                if (eat(',')) continue;
                if (eat('}')) break;
                return std::nullopt;
            }
        }
        skip_ws();
        if (pos_ != s_.size() || !have_url || !have_size || !have_sha1) return std::nullopt;
        return m;
    }

private:
    bool at_end() const { return pos_ >= s_.size(); }
    char peek() const { return at_end() ? '\0' : s_[pos_]; }
    bool eat(char c) {
        if (peek() != c || at_end()) return false;
        ++pos_;
        return true;
    }
    bool literal(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    void skip_ws() {
        while (!at_end() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
    }

    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool hex4(unsigned& out) {
        if (s_.size() - pos_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int v = hex_value(s_[pos_++]);
            if (v < 0) return false;
            out = out * 16 + static_cast<unsigned>(v);
        }
        return true;
    }

    static void append_utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // One well-formed UTF-8 sequence starting at pos_, copied to out.
    bool utf8_sequence(std::string& out) {
        const auto b0 = static_cast<unsigned char>(s_[pos_]);
        std::size_t len = 0;
        unsigned cp = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2, cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3, cp = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4, cp = b0 & 0x07;
        } else {
            return false;
        }
        if (s_.size() - pos_ < len) return false;
        for (std::size_t i = 1; i < len; ++i) {
            const auto b = static_cast<unsigned char>(s_[pos_ + i]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.append(s_.substr(pos_, len));
        pos_ += len;
        return true;
    }

    bool string(std::string& out) {
        if (!eat('"')) return false;
        out.clear();
        for (;;) {
            if (at_end()) return false;
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!utf8_sequence(out)) return false;
                continue;
            }
            ++pos_;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_end()) return false;
            const char e = s_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        unsigned low = 0;
                        if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return false;
                    }
                    append_utf8(out, cp);
                    break;
                }
                default: return false;
            }
        }
    }

    bool optional_string(std::optional<std::string>& out) {
        if (literal("null")) {
            out.reset();
            return true;
        }
        std::string s;
        if (!string(s)) return false;
        out = std::move(s);
        return true;
    }

    // A JSON number's text (grammar only); sets `integer` when it has no fraction or exponent.
    bool number(std::string_view& text, bool& integer) {
        const std::size_t start = pos_;
        integer = true;
        eat('-');
        if (eat('0')) {
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9' && !at_end()) ++pos_;
        } else {
            return false;
        }
        if (eat('.')) {
            integer = false;
            if (!(peek() >= '0' && peek() <= '9') || at_end()) return false;
            while (peek() >= '0' && peek() <= '9' && !at_end()) ++pos_;
        }
        if (peek() == 'e' || peek() == 'E') {
            integer = false;
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!(peek() >= '0' && peek() <= '9') || at_end()) return false;
            while (peek() >= '0' && peek() <= '9' && !at_end()) ++pos_;
        }
        text = s_.substr(start, pos_ - start);
        return true;
    }

    bool u32(std::uint32_t& out) {
        std::string_view text;
        bool integer = false;
        if (!number(text, integer) || !integer || text.front() == '-') return false;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && end == text.data() + text.size();
    }

    bool digest(Sha1& out) {
        std::string hex;
        if (!string(hex) || hex.size() != 40) return false;
        for (std::size_t i = 0; i < 20; ++i) {
            const int hi = hex_value(hex[2 * i]);
            const int lo = hex_value(hex[2 * i + 1]);
            if (hi < 0 || lo < 0) return false;
            out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
        return true;
    }

    // Any JSON value, nested at most this deep (an unknown key's value).
    static constexpr int kMaxDepth = 128;
    bool skip_value(int depth) {
        if (depth > kMaxDepth) return false;
        std::string scratch;
        switch (peek()) {
            case '"': return string(scratch);
            case 't': return literal("true");
            case 'f': return literal("false");
            case 'n': return literal("null");
            case '[': {
                ++pos_;
                skip_ws();
                if (eat(']')) return true;
                for (;;) {
                    skip_ws();
                    if (!skip_value(depth + 1)) return false;
                    skip_ws();
                    if (eat(',')) continue;
                    return eat(']');
                }
            }
            case '{': {
                ++pos_;
                skip_ws();
                if (eat('}')) return true;
                for (;;) {
                    skip_ws();
                    if (!string(scratch)) return false;
                    skip_ws();
                    if (!eat(':')) return false;
                    skip_ws();
                    if (!skip_value(depth + 1)) return false;
                    skip_ws();
                    if (eat(',')) continue;
                    return eat('}');
                }
            }
            default: {
                std::string_view text;
                bool integer = false;
                return number(text, integer);
            }
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

}  // namespace

std::string sha1_hex(const Sha1& digest) {
    std::string out;
    out.reserve(40);
    for (std::uint8_t b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string write_cache_meta(const CacheMeta& meta) {
    std::string out;
    out.reserve(128 + meta.url.size());
    out += "{\"url\":";
    append_json_string(out, meta.url);
    out += ",\"size\":";
    char digits[16];
    const auto res = std::to_chars(digits, digits + sizeof digits, meta.size);
    out.append(digits, res.ptr);
    out += ",\"sha1\":\"";
    out += sha1_hex(meta.sha1);
    out += "\",\"etag\":";
    append_optional(out, meta.etag);
    out += ",\"last_modified\":";
    append_optional(out, meta.last_modified);
    out += '}';
    return out;
}

std::optional<CacheMeta> read_cache_meta(std::string_view text) { return Reader(text).meta(); }

}  // namespace qls::download
