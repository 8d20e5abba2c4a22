#include "zip/archive.hpp"

#include <string>

#include "core/false_positive.hpp"
#include "zip/archive_file.hpp"
#include "zip/central_directory.hpp"
#include "zip/decoder.hpp"

namespace qls::zip {

namespace {
constexpr std::uint32_t local_signature = 0x04034b50u;
constexpr std::size_t local_fixed_size = 30;
}  // namespace

expected<Archive, ZipError> Archive::open(const std::filesystem::path& path) {
    auto file = ArchiveFile::open(path);
    if (!file) return unexpected(std::move(file.error()));
    auto dir = read_central_directory(**file);
    if (!dir) return unexpected(std::move(dir.error()));
    Archive a;
    a.file_ = std::move(*file);
    a.data_end_ = dir->offset;
    a.entries_ = std::move(dir->entries);
    a.by_name_.reserve(a.entries_.size());
    // The keys are views of the names inside entries_, so that vector must not change afterwards.
    // emplace keeps the first index when a name repeats.
    for (std::size_t i = 0; i < a.entries_.size(); ++i) a.by_name_.emplace(a.entries_[i].name, i);
    return a;
}

// Moving hands over the vector's storage without moving its elements, so the name views in
// by_name_ stay valid.
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

const Entry* Archive::find(std::string_view name) const {
    const auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : &entries_[it->second];
}

// GCC 12 at -O2 and above sees an overlapping copy in "text" + std::string, which it is not; it
// places the warning at the function's end, so the whole (short) function is covered.
QLS_IGNORE_GCC_WARNING("-Wrestrict")
expected<EntryReader, ZipError> Archive::open_entry(std::size_t index) const {
    if (index >= entries_.size()) return unexpected(ZipError{ZipErrorKind::not_found, "#" + std::to_string(index), 0});
    return open_entry(entries_[index]);
}
QLS_IGNORE_GCC_WARNING_END

expected<EntryReader, ZipError> Archive::open_entry(std::string_view name) const {
    const Entry* e = find(name);
    if (e == nullptr) return unexpected(ZipError{ZipErrorKind::not_found, std::string(name), 0});
    return open_entry(*e);
}

expected<EntryReader, ZipError> Archive::open_entry(const Entry& entry) const {
    auto bad = [&](std::string why) { return unexpected(invalid_archive("entry " + entry.name + ": " + why)); };
    if (entry.is_encrypted()) return unexpected(unsupported("entry " + entry.name + " is encrypted"));
    // Stored data is not compressed, so both sizes must agree.
    if (entry.method == static_cast<std::uint16_t>(Method::stored) && entry.compressed_size != entry.size)
        return bad("stored with differing sizes");

    std::uint8_t h[local_fixed_size];
    auto r = file_->read_at(entry.local_header_offset, h, sizeof h);
    if (!r) return unexpected(std::move(r.error()));
    if (le32(h) != local_signature) return bad("bad local header signature");
    // The local name and extra field may differ from the central directory's; only their
    // lengths matter here, to find the data.
    const std::uint64_t data = entry.local_header_offset + local_fixed_size + le16(h + 26) + le16(h + 28);
    // Comparing with the space left, after checking that data is not past the end, avoids a sum
    // that could overflow.
    if (data > data_end_ || entry.compressed_size > data_end_ - data) return bad("data runs past the archive data");

    // Allocated on the heap so that its address stays the same when ownership passes to the
    // EntryReader, after make_decoder has been given *input.
    auto input = std::make_unique<CompressedInput>(file_, data, entry.compressed_size);
    // Some writers give empty files and directories a compression method but no data at all;
    // there is nothing to decode either way.
    auto decoder = entry.size == 0 && entry.compressed_size == 0 ? make_stored_decoder()
                                                                 : make_decoder(entry, *input);
    if (!decoder) {
        ZipError e = std::move(decoder.error());
        if (e.kind != ZipErrorKind::unsupported) e.message = "entry " + entry.name + ": " + e.message;
        return unexpected(std::move(e));
    }
    return EntryReader(entry, std::move(input), std::move(*decoder));
}

}  // namespace qls::zip
