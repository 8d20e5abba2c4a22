#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "zip/archive.hpp"
#include "support/temp_path.hpp"
#include "zip_builder.hpp"

namespace qls::zip::testing {

inline std::string data_path(const std::string& name) { return std::string(QLS_TEST_DATA) + "/" + name; }

inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Reads the whole entry in reads of `chunk` bytes; the error text on failure.
inline expected<std::string, ZipError> read_all(EntryReader& reader, std::size_t chunk = 8192) {
    std::string out;
    std::string buf(chunk, '\0');
    for (;;) {
        auto got = reader.read(buf.data(), chunk);
        if (!got) return unexpected(got.error());
        if (*got == 0) return out;
        out.append(buf.data(), *got);
    }
}

// A temporary file holding the given bytes, removed at the end of its scope.
class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        std::string tmpl = qls::test::temp_template("qls_zip_XXXXXX");
        const int fd = ::mkstemp(tmpl.data());
        ::close(fd);
        path_ = tmpl;
        write_file(path_, bytes);
    }
    ~TempFile() { ::unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace qls::zip::testing
