#pragma once
// A directory that the paths of downloaded documents are written beneath, resolved against
// the tree as it is on disk (platform/beneath.hpp): its descriptor is opened once and every
// path is looked up from it, so a link already on disk cannot lead a write elsewhere.
#include <filesystem>
#include <string>
#include <unordered_set>

#include "base/error.hpp"
#include "base/path_component.hpp"
#include "core/expected.hpp"
#include "platform/unique_fd.hpp"

namespace qls::base {

class ConfinedDir {
public:
    // Nothing is touched until the first call; the directory is then made when missing.
    explicit ConfinedDir(std::filesystem::path dir) : path_(std::move(dir)) {}

    const std::filesystem::path& path() const { return path_; }

    // The directory's O_PATH descriptor, for looking up many names relative to it (made when
    // missing); a failure is `Internal` with the directory as origin.
    expected<int, Error> fd();

    // The directory `relative` (made with its parents), an O_PATH descriptor.
    expected<platform::UniqueFd, Error> make_dirs(const std::filesystem::path& relative);
    // Makes the directory that will hold `relative`, once per directory: a download renames
    // its file into it.
    expected<void, Error> make_parent(const std::filesystem::path& relative);
    // Fails when what `relative` names on disk (links followed) lies outside.
    expected<void, Error> check_inside(const std::filesystem::path& relative);
    // What is at `relative`, its last name not followed (a link's text); a path that leads
    // out of the directory is the unsafe-path error.
    expected<DiskEntry, Error> entry(const std::filesystem::path& relative);

private:
    // The directory's descriptor, opened (and made) on first use; failures as errno values.
    expected<int, int> base();
    // The unsafe-path error for an escape (`relative` as origin), else `Internal` with the
    // full path and `dir` telling whether a directory was being made.
    Error failure(int err, const std::filesystem::path& relative, bool dir) const;

    std::filesystem::path path_;
    platform::UniqueFd fd_;
    std::unordered_set<std::string> made_;  // parents made by make_parent
};

}  // namespace qls::base
