#pragma once
// The file a download is written into: "<target>.part" beside the target ("<target>.1.part"
// and so on while another download of it is in flight: no two write one file), renamed
// over the target only once the body passed every check, so an interrupted or failed
// download never leaves a partial target and never destroys a good earlier copy. Its download
// holds a lock on it until it is renamed or removed, so a `.part` file no one holds is what a
// run that ended left, and is removed.
//
// Writes are handed to the loop's worker threads, which also feed the bytes to the
// SHA-1; the loop thread waits only when the previous piece is still being written.
#include "core/any_error.hpp"
#include "core/expected.hpp"
#include "core/sha1.hpp"
#include "download/file_handle.hpp"
#include "download/target_dirs.hpp"
#include "runtime/task.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qls::download {

// Where a download of `target` writes (`<target>.part`) when no other one is in flight.
std::filesystem::path part_path(const std::filesystem::path& target);

class PartFile {
public:
    struct State;

    struct Options {
        bool readable = false;    // opened for reading too
        bool executable = false;  // given mode 0755 and closed before its rename
        TargetDirs* dirs = nullptr;  // the batch's directories; none: the target's path is used
    };
    // Creates the target's missing parent folders and a new `.part` file of this download's own.
    static runtime::Task<expected<PartFile, AnyError>> create(std::filesystem::path target, Options options);

    PartFile(PartFile&&) noexcept;
    PartFile& operator=(PartFile&&) noexcept;
    ~PartFile();

    // Hands `data` over for writing and hashing. The error of an earlier piece surfaces here.
    runtime::Task<std::optional<AnyError>> write(std::string_view data);
    // Waits until every piece is written; the first write error, if any.
    runtime::Task<std::optional<AnyError>> flush();
    // Empties the file and starts a fresh digest (a new attempt at the body).
    runtime::Task<std::optional<AnyError>> restart();
    // The digest of everything written since the last restart; only after a clean flush.
    Sha1 digest();

    struct Commit {
        std::optional<AnyError> rename_error;  // the target is unchanged
        std::optional<AnyError> side_error;    // the side file could not be replaced; the old one is as it was
        bool side_removed = false;             // writing the side file failed; it was removed
    };
    // Renames the `.part` file over the target (an executable gets its mode and is closed
    // first) and, when `side_text` is given, writes it to `side` through a temporary file
    // renamed over it. Closes the file unless `keep_open`.
    runtime::Task<Commit> commit(std::optional<std::string> side_text, std::filesystem::path side, bool keep_open);
    // The renamed file, positioned at offset 0 (after a commit with keep_open).
    runtime::Task<expected<FileHandle, AnyError>> into_handle();
    // Waits for writes in flight, closes and removes the `.part` file; errors are ignored.
    runtime::Task<void> discard();

private:
    PartFile(std::shared_ptr<State> st) : st_(std::move(st)) {}
    std::shared_ptr<State> st_;
};

}  // namespace qls::download
