// Kind local: the versions folder of the main directory, in the order the system lists it.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "base/error.hpp"
#include "cmd/log_error.hpp"
#include "core/utf8.hpp"
#include "json/codec.hpp"
#include "output/datetime.hpp"
#include "output/table.hpp"
#include "search/search.hpp"

namespace qls::search {

namespace {

// Owns the stream opendir returns, so each way out of the listing closes it, the early return
// included. Copying is deleted because two owners would close the same stream twice.
class DirHandle {
public:
    explicit DirHandle(DIR* dir) : dir_(dir) {}
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    // The null test is needed because a failed opendir is wrapped too, and this still runs on the
    // error return.
    ~DirHandle() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

// A directory itself, not a link to one.
bool is_plain_dir(const std::string& path, const dirent& e) {
    if (e.d_type == DT_DIR) return true;
    // A link reports its own type and is turned down here. Only DT_UNKNOWN, which some file
    // systems give for every entry, costs the extra lstat, and lstat does not follow links either.
    if (e.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Takes the error number by value, so it is read from errno at the call, before building the path
// text or logging can change it.
void log_listing_error(cmd::Cli& cli, const std::filesystem::path& dir, int err) {
    const std::string shown = base::display_path(dir);
    cli.out.log("error_search_local")
        .arg(shown)
        .line(output::LogLevel::Error, "Failed to read local versions directory:")
        .additional(shown)
        .finish();
    cmd::log_error(cli, AnyError::from_errno(err), false, true);
}

}  // namespace

int search_local(cmd::Cli& cli, const parse::SearchArgs& args) {
    const std::filesystem::path dir = cli.main_dir / "versions";
    DirHandle listing(::opendir(dir.c_str()));
    if (listing.get() == nullptr) {
        log_listing_error(cli, dir, errno);
        return 1;
    }

    auto table = cli.out.table(2);
    {
        auto header = table.row();
        header.cell("name").human_text("Name");
        header.cell("last_modified_date").human_text("Last modified date");
    }
    table.separator();

    // A limit of 0 reads no entry and leaves a table with only its header.
    std::uint64_t limit = args.limit;
    const std::string base_path = dir.native() + "/";
    while (limit > 0) {
        // A failure to read further entries ends the listing like its end does.
        errno = 0;
        const dirent* e = ::readdir(listing.get());
        if (e == nullptr) break;
        // A view into the entry, which the next readdir may overwrite, so it must not be kept
        // beyond this pass of the loop.
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = base_path + e->d_name;
        if (!is_plain_dir(path, *e) || !is_valid_utf8(name)) continue;
        // Every version folder counts against the limit, shown or not.
        --limit;
        // A folder is shown only if it holds a file of its own name: "1.20.1" needs
        // "1.20.1/1.20.1.json". The stat here follows links, so a linked file counts.
        const std::string file = path + "/" + e->d_name + ".json";
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) continue;
        if (!filter_matches(args, name)) continue;
        // The date shown is that of the JSON file, not of the folder.
        const output::DateTime modified =
            output::local_time(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
        auto row = table.row();
        row.cell(name);
        row.cell(output::rfc3339(modified)).human_text(output::c_time(modified));
        row.finish();
    }
    table.render();
    return 0;
}

}  // namespace qls::search
