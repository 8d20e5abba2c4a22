#pragma once
// The entries of a batch held compactly while they wait: each URL and path is split at its last
// '/', the directory prefix kept once for every entry that shares it and the rest in one arena,
// the SHA-1 as its 20 bytes. A queued file then costs a small fixed record and its names.
#include "core/sha1.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qls::download {

struct Entry;

class EntryStore {
public:
    void push(const Entry& entry);
    void clear() noexcept;

    std::size_t size() const noexcept { return records_.size(); }
    bool empty() const noexcept { return records_.empty(); }

    // The entry at `index` rebuilt in full.
    Entry entry(std::size_t index) const;
    std::string url(std::size_t index) const;
    std::filesystem::path file(std::size_t index) const;
    std::string file_text(std::size_t index) const;
    // The file's path text appended to `out`.
    void append_file(std::size_t index, std::string& out) const;
    bool same_url(std::size_t a, std::size_t b) const;
    // Whether both entries expect the same size and SHA-1 (or lack the same ones).
    bool same_expectation(std::size_t a, std::size_t b) const;
    std::optional<std::uint32_t> expected_size(std::size_t index) const;

private:
    struct Text {
        std::uint32_t head;  // index into heads_
        std::uint32_t tail;  // offset into arena_
        std::uint32_t len;   // length of the tail
    };
    struct Record {
        Text url, file;
        std::uint32_t size;
        std::uint32_t max_body;
        Sha1 sha1;
        std::uint8_t flags;
        std::uint8_t retry;
    };
    enum Flag : std::uint8_t {
        has_size = 1, has_sha1 = 2, cache = 4, keep_open = 8, executable = 16, has_max_body = 32
    };

    Text store(std::string_view text, const Text* reuse);
    void append(const Text& text, std::string& out) const;
    std::string_view tail(const Text& text) const { return std::string_view(arena_).substr(text.tail, text.len); }

    std::vector<Record> records_;
    std::string arena_;
    std::deque<std::string> heads_;  // a deque: the map's keys view these strings in place
    std::unordered_map<std::string_view, std::uint32_t> head_ids_;
};

}  // namespace qls::download
