#pragma once
// The account database: one JSON file of stored accounts, read and rewritten whole by each
// operation; nothing is cached between calls. A rewrite goes to a temporary file (mode
// 0600: it holds tokens) renamed over the old one, so a failed write keeps the old content,
// and an existing file with looser permissions is tightened to 0600 by any update. A path
// that is a symbolic link is updated where the link leads (the link stays); a directory
// that refuses new files, holding a file that may be written, gets the file rewritten in place.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/expected.hpp"
#include "core/uuid.hpp"
#include "msa/account.hpp"
#include "msa/database_error.hpp"

namespace qls::msa {

class Database {
public:
    explicit Database(std::filesystem::path file) : file_(std::move(file)) {}
    const std::filesystem::path& file() const { return file_; }

    // The accounts in file order, or none when the file does not exist.
    expected<std::optional<std::vector<Account>>, DatabaseError> load() const;
    // The first account in file order with that UUID (compared as a value) or that username
    // (byte for byte); none when nothing matches or the file does not exist.
    expected<std::optional<Account>, DatabaseError> load_from_uuid(const Uuid& uuid) const;
    expected<std::optional<Account>, DatabaseError> load_from_username(std::string_view username) const;

    // Replaces the first account with the same UUID in its place, or appends. Creates the file
    // and its parent directories when missing.
    expected<void, DatabaseError> store(Account account) const;

    // Takes out the first match and returns it; none when nothing matches, and then the file
    // is not rewritten. A missing file is never created by a removal.
    expected<std::optional<Account>, DatabaseError> remove_from_uuid(const Uuid& uuid) const;
    expected<std::optional<Account>, DatabaseError> remove_from_username(std::string_view username) const;

private:
    std::filesystem::path file_;
};

}  // namespace qls::msa
