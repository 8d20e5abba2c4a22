#pragma once
// Runs one document through every reader kind, so that a table of cases checks all three.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "support/temp_path.hpp"

namespace kinds {

namespace json = qls::json;

enum class Kind { file, stream, text };
inline constexpr Kind all[] = {Kind::file, Kind::stream, Kind::text};

// A short, plain form of a document for test names.
inline std::string printable(std::string_view doc) {
    std::string out;
    for (char c : doc.substr(0, 48)) {
        unsigned char u = static_cast<unsigned char>(c);
        out += (u >= 0x21 && u < 0x7F) ? c : '_';
    }
    return out;
}

inline const char* name(Kind k) {
    return k == Kind::file ? "file" : k == Kind::stream ? "stream" : "text";
}

// Hands out its text one byte per call, as the slowest archive entry would.
class OneByteStream : public json::ByteStream {
public:
    explicit OneByteStream(std::string_view text) : text_(text) {}
    qls::expected<std::size_t, qls::AnyError> read(char* buf, std::size_t n) override {
        if (n == 0 || pos_ == text_.size()) return std::size_t{0};
        buf[0] = text_[pos_++];
        return std::size_t{1};
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// A temporary file holding the given bytes, open for reading.
class TempFile {
public:
    explicit TempFile(std::string_view bytes) {
        std::string name = qls::test::temp_template("qls-json-XXXXXX");
        fd_ = mkstemp(name.data());
        path_ = name;
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (w <= 0) std::abort();
            done += static_cast<std::size_t>(w);
        }
        lseek(fd_, 0, SEEK_SET);
    }
    ~TempFile() {
        close(fd_);
        unlink(path_.c_str());
    }
    int fd() const { return fd_; }

private:
    int fd_;
    std::string path_;
};

// The outcome of one read: the value, or the error's text, its JSON error text and path.
template <class T>
struct Outcome {
    std::optional<T> value;
    std::string text;     // JsonPathError text (tracking kinds) or JSON error text
    std::string message;  // JSON error text alone
    std::string path;     // path text; empty for the text reader
    bool is_io = false;
};

template <class T>
Outcome<T> read_as(Kind kind, std::string_view doc) {
    Outcome<T> out;
    auto tracked = [&](const qls::expected<T, json::JsonPathError>& r) {
        if (r) {
            out.value = *r;
        } else {
            out.text = r.error().text();
            out.message = r.error().error().text();
            out.path = r.error().path().text();
            out.is_io = r.error().is_io();
        }
    };
    switch (kind) {
        case Kind::file: {
            TempFile f(doc);
            tracked(json::from_file<T>(f.fd()));
            break;
        }
        case Kind::stream: {
            OneByteStream s(doc);
            tracked(json::from_stream<T>(s));
            break;
        }
        case Kind::text: {
            auto r = json::from_text<T>(doc);
            if (r) {
                out.value = *r;
            } else {
                out.text = out.message = r.error().text();
                out.is_io = r.error().is_io();
            }
            break;
        }
    }
    return out;
}

}  // namespace kinds
