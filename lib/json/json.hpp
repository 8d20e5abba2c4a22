#pragma once
// The JSON layer's entry points: read one value of any type that has a Codec (records,
// enumerations, alternatives, lists, maps, primitives) with one of the reader kinds, or write
// one. A value read as a member of an enclosing record uses Codec<T>::read with that record's
// reader, so its path continues the enclosing path.
//
//     auto index = json::from_file<AssetIndex>(fd);          // expected<AssetIndex, JsonPathError>
//     auto doc = json::from_stream<Profile>(entry_stream);    // expected<Profile, JsonPathError>
//     auto body = json::from_text<Reply>(http_body);          // expected<Reply, Error>
//     auto dl = json::from_content<Download>(value);          // expected<Download, Error>
//     json::Writer w(sink); Codec<T>::write(w, v); w.finish();
#include <string>
#include <string_view>

#include "core/expected.hpp"
#include "json/codec.hpp"
#include "json/content_reader.hpp"
#include "json/error.hpp"
#include "json/reader.hpp"
#include "json/record.hpp"
#include "json/sha1.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace qls::json {

// Reads one value with a path-tracking reader; what follows it is not looked at.
template <class T, class R>
expected<T, JsonPathError> read_tracked(R& r) {
    T out{};
    if (!Codec<T>::read(r, out) || !r.check_io()) {
        Failure f = r.take_failure();
        return qls::unexpected(JsonPathError(std::move(f.path), std::move(f.error)));
    }
    return out;
}

// An open file, read from its current offset through an 8192-byte buffer.
template <class T>
expected<T, JsonPathError> from_file(int fd) {
    FileReader r(fd);
    return read_tracked<T>(r);
}

// The bytes of an archive entry, as the stream hands them out.
template <class T>
expected<T, JsonPathError> from_stream(ByteStream& stream) {
    StreamReader r(stream);
    return read_tracked<T>(r);
}

// A whole document in memory: only whitespace may follow the value.
template <class T>
expected<T, Error> from_text(std::string_view text) {
    TextReader r(text);
    T out{};
    if (!Codec<T>::read(r, out) || !r.finish()) return qls::unexpected(r.take_failure().error);
    return out;
}

// Buffered content.
template <class T>
expected<T, Error> from_content(const Value& value) {
    ContentReader r(value);
    T out{};
    if (!Codec<T>::read(r, out)) return qls::unexpected(r.take_failure().error);
    return out;
}

// Writes one value into a string (tests, small documents).
template <class T>
expected<std::string, JsonPathError> to_string(const T& value) {
    std::string out;
    StringSink sink(out);
    Writer w(sink);
    if (!Codec<T>::write(w, value)) return qls::unexpected(w.take_error());
    if (auto r = w.finish(); !r) return qls::unexpected(JsonPathError({}, Error::io(std::move(r.error()))));
    return out;
}

}  // namespace qls::json
