#pragma once
// Files rewritten by writing a temporary file beside them and renaming it over them, so a
// crash, a full disk or an interrupt never leaves a half-written file that later runs trust
// (and a running program that has the old file mapped keeps its copy).
#include <cstddef>
#include <filesystem>
#include <sys/types.h>

#include "core/any_error.hpp"
#include "core/expected.hpp"
#include "platform/unique_fd.hpp"

namespace qls::platform {

class ReplacementFile {
public:
    // Creates a new temporary file in the target's directory (which must exist), with `mode`
    // less the umask.
    static expected<ReplacementFile, AnyError> create(const std::filesystem::path& target,
                                                      mode_t mode = 0666);
    // As create; but when the target's directory refuses new files and the target itself
    // may be written, the target is truncated and rewritten in place instead (a failed
    // write then loses its old content: better than no update at all).
    static expected<ReplacementFile, AnyError> create_or_in_place(const std::filesystem::path& target,
                                                                  mode_t mode = 0666);
    // The same for `name` relative to the directory descriptor `dir` (kept open by the
    // file), which the caller resolved where it must be: the rename stays in that directory.
    static expected<ReplacementFile, AnyError> create_in(int dir, const std::filesystem::path& name,
                                                         mode_t mode = 0666);

    ReplacementFile(ReplacementFile&& o) noexcept;
    ReplacementFile& operator=(ReplacementFile&& o) noexcept;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~ReplacementFile();

    // Writes all of `data` (retrying interrupted and short writes).
    expected<void, AnyError> write(const char* data, std::size_t size);

    // Closes the temporary file and renames it over the target, once. On failure the
    // temporary is removed and the target is left as it was. In place, only closes.
    expected<void, AnyError> commit();

    int fd() const { return fd_.get(); }

    // As given: relative to the directory of create_in.
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporary() const { return temporary_; }

private:
    ReplacementFile() = default;
    static expected<ReplacementFile, AnyError> create_at(UniqueFd dir, const std::filesystem::path& target,
                                                         mode_t mode);
    int at() const;
    void discard() noexcept;

    UniqueFd dir_;  // none: paths are as given
    UniqueFd fd_;
    std::filesystem::path target_;
    std::filesystem::path temporary_;  // empty once committed or removed, and in place
    bool in_place_ = false;
};

// Copies `source` over `target` through a ReplacementFile.
expected<void, AnyError> copy_replacing(const std::filesystem::path& source,
                                        const std::filesystem::path& target);
// The same over `name` in the directory descriptor `dir` (AT_FDCWD: as copy_replacing).
expected<void, AnyError> copy_replacing_in(const std::filesystem::path& source, int dir,
                                           const std::filesystem::path& name);

}  // namespace qls::platform
