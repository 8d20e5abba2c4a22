#include "base/path_component.hpp"

#include "platform/path_names.hpp"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace qls::base {
namespace {

// The names of `path` put at the front or the back of `out`.
void split_into(std::string_view path, std::deque<std::string_view>& out, bool front) {
    const std::vector<std::string_view> names = platform::path_names(path);
    out.insert(front ? out.begin() : out.end(), names.begin(), names.end());
}

std::string join(const std::vector<std::string_view>& names) {
    std::string s;
    for (std::string_view n : names) {
        if (!s.empty()) s += '/';
        s += n;
    }
    return s;
}

bool bad_target(std::string_view target) {
    return target.empty() || target.front() == '/' || target.find('\0') != std::string_view::npos;
}

// The limit also ends cycles: a link that leads back to itself is refused at the 41st hop.
constexpr int max_link_hops = 40;

}  // namespace

expected<void, Error> check_link_targets(std::span<const TreeLink> links, const DiskLinks& disk) {
    // Every link by its normalized key; a key given twice keeps the later link, as the
    // file list does.
    std::unordered_map<std::string, std::string_view> by_key;
    for (const TreeLink& link : links) {
        std::deque<std::string_view> parts;
        split_into(link.key, parts, false);
        by_key.insert_or_assign(join({parts.begin(), parts.end()}), link.target);
    }
    for (const TreeLink& link : links) {
        auto refuse = [&] {
            return unexpected(unsafe_path_error(std::filesystem::path(link.key).parent_path() /
                                                std::filesystem::path(link.target)));
        };
        if (bad_target(link.target)) return refuse();
        std::deque<std::string_view> rest;
        split_into(link.key, rest, false);
        if (!rest.empty()) rest.pop_back();  // the link's own name
        split_into(link.target, rest, false);
        std::vector<std::string_view> at;  // where the walk stands, below the root
        std::deque<std::string> disk_texts;  // link texts read from disk, viewed by `rest`
        int hops = 1;  // the link itself: the system follows it first
        while (!rest.empty()) {
            const std::string_view name = rest.front();
            rest.pop_front();
            if (name == "..") {
                if (at.empty()) return refuse();
                at.pop_back();
                continue;
            }
            at.push_back(name);
            const std::string key = join(at);
            DiskEntry on_disk;
            if (disk) {
                auto got = disk(key);
                if (!got) return unexpected(std::move(got.error()));
                on_disk = std::move(*got);
            }
            if (on_disk.kind == DiskEntry::Kind::other) continue;
            std::string_view target;
            if (on_disk.kind == DiskEntry::Kind::link) {
                target = disk_texts.emplace_back(std::move(on_disk.target));
            } else {
                auto found = by_key.find(key);
                if (found == by_key.end()) continue;
                target = found->second;
            }
            if (++hops > max_link_hops || bad_target(target)) return refuse();
            at.pop_back();
            split_into(target, rest, true);
        }
    }
    return {};
}

}  // namespace qls::base
