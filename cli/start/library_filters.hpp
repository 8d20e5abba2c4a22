#pragma once
// The library options of `start` (--exclude-lib, --include-class, --include-natives), applied
// where the installer lets its handler change the resolved libraries and the file lists.
#include <filesystem>
#include <variant>
#include <vector>

#include "base/event.hpp"
#include "maven/gav.hpp"
#include "output/output.hpp"
#include "parse/cli_args.hpp"

namespace qls::start {

// Whether a library pattern matches a coordinate: group, artifact, version, extension ("jar"
// when absent) and classifier each matched with the pattern's '*' (a classifier on one side
// only never matches).
bool library_matches(const maven::Gav& pattern, const maven::Gav& gav);

// True for a library that stays; false for one that goes, after its "exclude_library" entry
// naming the first --exclude-lib pattern that matched it.
bool exclude_libraries(const parse::StartArgs& args, output::Output& out, const base::LoadedLibrary& library);

// Drops the excluded libraries, keeping the order of the others.
void filter_libraries(output::Output& out, const parse::StartArgs& args, std::vector<base::LoadedLibrary>& libraries);

// Appends the --include-class and --include-natives paths to the two lists, as given, then
// reports each one.
void include_files(output::Output& out, const parse::StartArgs& args, std::vector<std::filesystem::path>& class_files,
                   std::vector<std::filesystem::path>& natives_files);

// Acts on the resolved libraries (tag 10) and the file lists (tag 12) of any installer
// layer's event; every other event passes untouched.
template <class Event>
void apply_library_filters(output::Output& out, const parse::StartArgs& args, const Event& event) {
    if (const auto* e = std::get_if<base::FilterLibraries>(&event)) {
        filter_libraries(out, args, e->libraries);
    } else if (const auto* f = std::get_if<base::FilterLibrariesFiles>(&event)) {
        include_files(out, args, f->class_files, f->natives_files);
    }
}

}  // namespace qls::start
