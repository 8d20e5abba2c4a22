/*
 * Applies the user's library options to what an installer resolved: libraries that fit an
 * exclusion pattern are taken out of the list, and extra files are added to the class and natives
 * lists. A library is tested field by field against the patterns in the order they were given, and
 * the first match decides. The lists are changed in place, so the installer goes on with the
 * result.
 */
#include "start/library_filters.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

#include "parse/start_version.hpp"

namespace qls::start {

namespace {

// Both sides must have a classifier or both must lack it, so even the pattern "*" does not match a
// library without one. Past the first check, a missing pattern means that both are missing, which
// is a match.
bool classifier_matches(std::optional<std::string_view> pattern, std::optional<std::string_view> classifier) {
    if (pattern.has_value() != classifier.has_value()) return false;
    return !pattern || parse::wildcard_match(*pattern, *classifier);
}

}  // namespace

bool library_matches(const maven::Gav& pattern, const maven::Gav& gav) {
    return parse::wildcard_match(pattern.group(), gav.group()) &&
           parse::wildcard_match(pattern.artifact(), gav.artifact()) &&
           parse::wildcard_match(pattern.version(), gav.version()) &&
           parse::wildcard_match(pattern.extension(), gav.extension()) &&
           classifier_matches(pattern.classifier(), gav.classifier());
}

bool exclude_libraries(const parse::StartArgs& args, output::Output& out, const base::LoadedLibrary& library) {
    for (const maven::Gav& pattern : args.exclude_lib) {
        // The loop stops at the first match, so a library that fits several patterns is reported
        // once.
        if (!library_matches(pattern, library.gav)) continue;
        out.log("exclude_library")
            .arg(library.gav.text())
            .arg(pattern.text())
            .line_fmt(output::LogLevel::Info, "Excluded library {} because it matched {}", library.gav.text(),
                      pattern.text())
            .finish();
        return false;
    }
    return true;
}

void filter_libraries(output::Output& out, const parse::StartArgs& args, std::vector<base::LoadedLibrary>& libraries) {
    if (args.exclude_lib.empty()) return;
    // Each library is tested once, in order, so the entries follow the list.
    std::size_t kept = 0;
    // Kept libraries move down over the gaps. With a, b, c and b excluded, c moves to slot 1,
    // `kept` ends at 2 and the last slot is erased.
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        if (!exclude_libraries(args, out, libraries[i])) continue;
        // While nothing has been dropped the two indexes are equal, and the library must not be
        // moved onto itself.
        if (kept != i) libraries[kept] = std::move(libraries[i]);
        ++kept;
    }
    libraries.erase(libraries.begin() + static_cast<std::ptrdiff_t>(kept), libraries.end());
}

void include_files(output::Output& out, const parse::StartArgs& args, std::vector<std::filesystem::path>& class_files,
                   std::vector<std::filesystem::path>& natives_files) {
    // Files are appended after those already listed, with no check for duplicates.
    class_files.insert(class_files.end(), args.include_class.begin(), args.include_class.end());
    natives_files.insert(natives_files.end(), args.include_natives.begin(), args.include_natives.end());
    for (const auto& file : args.include_class)
        out.log("include_class_file").arg(file).line_fmt(output::LogLevel::Info, "Included class file: {}", file).finish();
    for (const auto& file : args.include_natives)
        out.log("include_natives_file")
            .arg(file)
            .line_fmt(output::LogLevel::Info, "Included natives file: {}", file)
            .finish();
}

}  // namespace qls::start
