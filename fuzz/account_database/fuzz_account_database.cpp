// Feeds arbitrary bytes to the account database as its file: every input ends in a value, and
// a list that reads is rewritten by an update to a file that reads back equal.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "msa/database.hpp"

namespace {

namespace fs = std::filesystem;
using qls::msa::Account;
using qls::msa::Database;

// One directory for the whole run, removed when the fuzzer exits. In memory where there is
// such a file system: each update renames over the file, which a disk file system flushes.
const fs::path& database_file() {
    static const fs::path file = [] {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string dir = (base / "fuzz-account-database-XXXXXX").string();
        if (!mkdtemp(dir.data())) std::abort();
        static std::string remove_at_exit = dir;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(remove_at_exit, ec);
        });
        return fs::path(dir) / "accounts.json";
    }();
    return file;
}

void put(const fs::path& file, std::string_view doc) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    if (::write(fd, doc.data(), doc.size()) != static_cast<ssize_t>(doc.size())) std::abort();
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& file = database_file();
    put(file, std::string_view(reinterpret_cast<const char*>(data), size));
    const Database db(file);
    auto loaded = db.load();
    if (!loaded) return 0;
    if (!*loaded) std::abort();  // the file exists
    const auto& accounts = **loaded;
    if (accounts.empty()) return 0;

    const Account& first = accounts.front();
    auto by_uuid = db.load_from_uuid(first.uuid);
    if (!by_uuid || !*by_uuid || !(**by_uuid == first)) std::abort();
    auto by_name = db.load_from_username(first.username);
    if (!by_name || !*by_name || (*by_name)->username != first.username) std::abort();

    // Storing the first account again replaces it in place: the list must not change.
    if (!db.store(first)) std::abort();
    auto back = db.load();
    if (!back || !*back || !(**back == accounts)) std::abort();
    return 0;
}
