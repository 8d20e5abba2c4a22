/*
 * Works out default folders from environment variables, treating an empty variable like an unset
 * one. The paths are only built; whether they exist is not checked.
 */
#include "platform/known_folders.hpp"

#include <cstdlib>
#include <string_view>

namespace qls::platform {
namespace {

std::optional<std::string_view> env_non_empty(const char* name) {
    // The view points into the environment itself, so callers copy it into a path at once, before
    // anything can change the variable.
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string_view(v);
}

}  // namespace

std::optional<std::filesystem::path> default_main_dir() {
    auto home = env_non_empty("HOME");
    if (!home) return std::nullopt;
    return std::filesystem::path(*home) / ".minecraft";
}

std::optional<std::filesystem::path> local_cache_dir() {
    // The XDG rules say a relative value is invalid and must be ignored.
    if (auto xdg = env_non_empty("XDG_CACHE_HOME"); xdg && xdg->front() == '/')
        return std::filesystem::path(*xdg);
    // Reached also when XDG_CACHE_HOME is set but relative.
    if (auto home = env_non_empty("HOME")) return std::filesystem::path(*home) / ".cache";
    return std::nullopt;
}

std::filesystem::path temp_dir() {
    if (auto tmp = env_non_empty("TMPDIR")) return std::filesystem::path(*tmp);
    return "/tmp";
}

}  // namespace qls::platform
