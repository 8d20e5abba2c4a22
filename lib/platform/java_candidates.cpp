/*
 * Collects paths that may be a Java executable from three sources and passes each through one
 * filter, `add`, which drops names that are missing or directories and paths already found. The
 * order of the sources is the order of the result, so an earlier source wins over a later
 * duplicate. Nothing is run here. The overload without arguments only supplies the environment's
 * values and the usual root.
 */
#include "platform/java_candidates.hpp"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <system_error>

#include "platform/path_list.hpp"

namespace qls::platform {
namespace {

constexpr std::string_view java_name = "java";

bool names_file(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<std::string_view> env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string_view(v);
}

// Calls `f` with each component of `p` that counts for equality.
template <class F>
void each_component(std::string_view p, F&& f) {
    // For "/usr//lib/./jvm/" this calls `f` with "usr", "lib" and "jvm". ".." is passed on like a
    // name, since dropping it could change the meaning when a link comes before it.
    while (!p.empty()) {
        std::size_t end = p.find('/');
        std::string_view part = p.substr(0, end);
        if (!part.empty() && part != ".") f(part);
        if (end == std::string_view::npos) break;
        p.remove_prefix(end + 1);
    }
}

std::vector<std::string_view> components(std::string_view p) {
    std::vector<std::string_view> parts;
    each_component(p, [&](std::string_view part) { parts.push_back(part); });
    return parts;
}

}  // namespace

bool same_path_components(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string& sa = a.native();
    const std::string& sb = b.native();
    // The leading "/" only yields an empty part, which is dropped, so without this test "/a/b" and
    // "a/b" would count as equal.
    bool abs_a = !sa.empty() && sa.front() == '/';
    bool abs_b = !sb.empty() && sb.front() == '/';
    return abs_a == abs_b && components(sa) == components(sb);
}

std::vector<std::filesystem::path> java_candidates(std::optional<std::string_view> path_value,
                                                   std::optional<std::string_view> java_home,
                                                   const std::filesystem::path& jvm_root) {
    std::vector<std::filesystem::path> found;
    auto add = [&](std::filesystem::path p) {
        if (!names_file(p)) return;
        // Paths are compared as text: two different names that lead to one file through links are
        // both kept.
        for (const auto& q : found)
            if (same_path_components(p, q)) return;
        found.push_back(std::move(p));
    };

    if (path_value)
        for (const auto& dir : path_entries(*path_value)) add(dir / java_name);

    if (java_home && !java_home->empty() && java_home->front() == '/')
        add(std::filesystem::path(*java_home) / "bin" / java_name);

    std::vector<std::filesystem::path> installed;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable root from throwing; the loop then ends
    // with the entries read so far.
    for (std::filesystem::directory_iterator it(jvm_root, ec), end; !ec && it != end;
         it.increment(ec))
        installed.push_back(it->path() / "bin" / java_name);
    // Directory order is unspecified, so sorting makes the result repeatable.
    std::sort(installed.begin(), installed.end());
    for (auto& p : installed) add(std::move(p));
    return found;
}

std::vector<std::filesystem::path> java_candidates() {
    return java_candidates(env("PATH"), env("JAVA_HOME"), "/usr/lib/jvm");
}

}  // namespace qls::platform
