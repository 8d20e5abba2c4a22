#include "msa/database.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "json/json.hpp"
#include "msa/uuid_json.hpp"
#include "platform/link_target.hpp"
#include "platform/open_regular.hpp"
#include "platform/replacement_file.hpp"
#include "platform/unique_fd.hpp"

namespace qls::msa::detail {

struct DatabaseData {
    std::vector<Account> accounts;
};

}  // namespace qls::msa::detail

// The stored account's members, in the order the file writes them.
template <>
struct qls::json::Record<qls::msa::Account> {
    using T = qls::msa::Account;
    static constexpr std::string_view name = "DatabaseDataAccount";
    static constexpr auto members = std::make_tuple(
        json::required("app_id", &T::app_id), json::required("refresh_token", &T::refresh_token),
        json::required("access_token", &T::access_token), json::required<qls::msa::AnyUuidCodec>("uuid", &T::uuid),
        json::required("username", &T::username), json::required("xuid", &T::xuid));
};

template <>
struct qls::json::Record<qls::msa::detail::DatabaseData> {
    using T = qls::msa::detail::DatabaseData;
    static constexpr std::string_view name = "DatabaseData";
    static constexpr auto members = std::make_tuple(json::required("accounts", &T::accounts));
};

namespace qls::msa {
namespace {

using detail::DatabaseData;
using Accounts = std::vector<Account>;

// The file reader of the JSON layer, and nothing but whitespace after the document.
class DocumentReader : public json::FileReader {
public:
    using json::FileReader::FileReader;
    bool finish() { return finish_whitespace(); }
};

expected<Accounts, DatabaseError> parse(int fd) {
    DocumentReader r(fd);
    DatabaseData data;
    if (!json::Codec<DatabaseData>::read(r, data) || !r.check_io() || !r.finish()) {
        json::Failure f = r.take_failure();
        return unexpected(DatabaseError::from_json(json::JsonPathError(std::move(f.path), std::move(f.error))));
    }
    return std::move(data.accounts);
}

DatabaseError os_error(int err) { return DatabaseError::io(platform::open_regular_error(err)); }

// Reads one byte to tell an empty file from a document, then rewinds.
expected<bool, DatabaseError> is_empty(int fd) {
    char byte;
    ssize_t n;
    do n = ::read(fd, &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n < 0) return unexpected(os_error(errno));
    if (n == 0) return true;
    if (::lseek(fd, 0, SEEK_SET) < 0) return unexpected(os_error(errno));
    return false;
}

class ReplacementSink final : public json::Sink {
public:
    explicit ReplacementSink(platform::ReplacementFile& file) : file_(file) {}
    expected<void, AnyError> write(const char* data, std::size_t n) override { return file_.write(data, n); }

private:
    platform::ReplacementFile& file_;
};

// Writes the whole document to a new 0600 file and renames it over the database; in place
// when only the file, not its directory, may be written.
expected<void, DatabaseError> write_data(const std::filesystem::path& file, const Accounts& accounts) {
    auto out = platform::ReplacementFile::create_or_in_place(file, 0600);
    if (!out) return unexpected(DatabaseError::io(std::move(out).error()));
    ReplacementSink sink(*out);
    json::Writer w(sink);
    const DatabaseData data{accounts};
    if (!json::Codec<DatabaseData>::write(w, data) || !w.finish() || !out->commit())
        return unexpected(DatabaseError{DatabaseError::WriteFailed{}});
    return {};
}

// The shared update: read the current list (a missing or empty file is an empty list; a
// missing one is left missing when `create` is off), let `change` work on it, and rewrite
// the file when it says the list changed. Nothing is written when the content cannot be read.
// A database linked elsewhere is updated where the link leads, so the link stays and no
// copy of a removed account is left in the old file.
template <class Change>
expected<void, DatabaseError> update(const std::filesystem::path& path, bool create, Change&& change) {
    auto target = platform::final_link_target(path);
    if (!target) return unexpected(DatabaseError::io(std::move(target).error()));
    const std::filesystem::path& file = *target;
    Accounts accounts;
    struct stat st {};
    auto opened = platform::open_regular(AT_FDCWD, file.c_str(), O_RDONLY, 0, &st);
    platform::UniqueFd fd;
    if (!opened) {
        if (opened.error() != ENOENT) return unexpected(os_error(opened.error()));
        if (!create) return {};
        if (const auto parent = file.parent_path(); !parent.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(parent, ec);
            if (ec) return unexpected(os_error(ec.value()));
        }
    } else {
        fd = std::move(*opened);
        // The file holds tokens: only its owner may read it.
        if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), st.st_mode & 0600) != 0) return unexpected(os_error(errno));
        auto empty = is_empty(fd.get());
        if (!empty) return unexpected(std::move(empty).error());
        if (!*empty) {
            auto read = parse(fd.get());
            if (!read) return unexpected(std::move(read).error());
            accounts = std::move(*read);
        }
    }
    fd.reset();
    if (!change(accounts)) return {};
    return write_data(file, accounts);
}

template <class Match>
expected<std::optional<Account>, DatabaseError> remove_first(const std::filesystem::path& file, Match&& match) {
    std::optional<Account> removed;
    auto done = update(file, false, [&](Accounts& accounts) {
        for (auto it = accounts.begin(); it != accounts.end(); ++it) {
            if (!match(*it)) continue;
            removed = std::move(*it);
            accounts.erase(it);
            return true;
        }
        return false;
    });
    if (!done) return unexpected(std::move(done).error());
    return removed;
}

template <class Match>
expected<std::optional<Account>, DatabaseError> find_first(const Database& db, Match&& match) {
    auto all = db.load();
    if (!all) return unexpected(std::move(all).error());
    if (*all)
        for (Account& a : **all)
            if (match(a)) return std::optional<Account>(std::move(a));
    return std::optional<Account>();
}

}  // namespace

DatabaseError DatabaseError::from_json(const json::JsonPathError& error) {
    if (const AnyError* io = error.error().io_error()) {
        return DatabaseError::io(AnyError::io(io->io_kind(), "failed to read the account database"));
    }
    return {Corrupted{}};
}

expected<std::optional<std::vector<Account>>, DatabaseError> Database::load() const {
    auto fd = platform::open_regular(AT_FDCWD, file_.c_str(), O_RDONLY);
    if (!fd) {
        if (fd.error() == ENOENT) return std::optional<Accounts>();
        return unexpected(os_error(fd.error()));
    }
    auto accounts = parse(fd->get());
    if (!accounts) return unexpected(std::move(accounts).error());
    return std::optional<Accounts>(std::move(*accounts));
}

expected<std::optional<Account>, DatabaseError> Database::load_from_uuid(const Uuid& uuid) const {
    return find_first(*this, [&](const Account& a) { return a.uuid == uuid; });
}

expected<std::optional<Account>, DatabaseError> Database::load_from_username(std::string_view username) const {
    return find_first(*this, [&](const Account& a) { return a.username == username; });
}

expected<void, DatabaseError> Database::store(Account account) const {
    return update(file_, true, [&](Accounts& accounts) {
        for (Account& a : accounts) {
            if (a.uuid == account.uuid) {
                a = std::move(account);
                return true;
            }
        }
        accounts.push_back(std::move(account));
        return true;
    });
}

expected<std::optional<Account>, DatabaseError> Database::remove_from_uuid(const Uuid& uuid) const {
    return remove_first(file_, [&](const Account& a) { return a.uuid == uuid; });
}

expected<std::optional<Account>, DatabaseError> Database::remove_from_username(std::string_view username) const {
    return remove_first(file_, [&](const Account& a) { return a.username == username; });
}

}  // namespace qls::msa
