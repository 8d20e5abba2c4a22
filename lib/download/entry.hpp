#pragma once
// The download vocabulary: one file to fetch (Entry), the ordered list an installer fills
// and downloads as a whole (Batch), and what comes back per entry (EntrySuccess or
// EntryError) and per batch (BatchResult).
#include "core/any_error.hpp"
#include "core/sha1.hpp"
#include "core/expected.hpp"
#include "download/entry_store.hpp"
#include "download/file_handle.hpp"
#include "download/handler.hpp"
#include "http/error.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qls::download {

struct EntrySuccess;
struct EntryError;

// One file to download; callers set the fields directly after construction.
struct Entry {
    Entry(std::string url_, std::filesystem::path file_) : url(std::move(url_)), file(std::move(file_)) {}

    // A document kept between runs in the per-user cache folder: file "quillstone-cache/<the
    // SHA-1 of the URL in hex>", with a side file and conditional requests. Fails only when
    // that folder is refused (a private temporary folder that is not ours).
    static expected<Entry, AnyError> new_cached(std::string url);

    // Downloads this entry alone, blocking; the entry stays with the caller. Reports
    // (0, 1, 0, expected), then the running byte count after each chunk, then
    // (1, 1, bytes, expected).
    std::variant<EntrySuccess, EntryError> download(Handler& handler) const;

    std::string url;                     // fetched with GET
    std::filesystem::path file;          // target; parent directories are created
    std::optional<std::uint32_t> size;   // expected length
    // For a document read whole into memory afterwards: a body past this many bytes is the
    // HTTP body error of a reply read whole, so a server can fill neither memory nor disk.
    std::optional<std::uint32_t> max_body;
    std::optional<Sha1> sha1;            // expected digest
    bool cache = false;                  // keep a ".cache" side file, send conditional requests
    bool keep_open = false;              // hand the file back open, at offset 0
    bool executable = false;             // given mode 0755 before it takes its name
    std::uint8_t retry = 2;              // new requests for an interrupted body after the first
};

// The identity of an entry in a result. The file is kept as its path text: a batch result
// holds one per entry, and a parsed path costs several times its text.
struct EntryCore {
    std::string url;
    std::string file;
};

struct EntrySuccessInner {
    std::uint32_t size = 0;
    Sha1 sha1{};
    std::optional<FileHandle> handle;  // set when the entry asked for keep_open
};

struct EntrySuccess {
    EntryCore core;
    EntrySuccessInner inner;
};

// Why an entry failed; the alternatives are in tag order.
struct EntryErrorKind {
    struct InvalidSize {};
    struct InvalidSha1 {};
    struct InvalidStatus {
        std::uint16_t status;
    };
    struct Internal {
        AnyError error;  // an HTTP client error or an I/O error
    };
    using Value = std::variant<InvalidSize, InvalidSha1, InvalidStatus, Internal>;

    Value value;

    static EntryErrorKind invalid_size() { return {InvalidSize{}}; }
    static EntryErrorKind invalid_sha1() { return {InvalidSha1{}}; }
    static EntryErrorKind invalid_status(std::uint16_t status) { return {InvalidStatus{status}}; }
    static EntryErrorKind internal(AnyError error) { return {Internal{std::move(error)}}; }
    static EntryErrorKind from_http_error(const http::Error& error) { return internal(error.to_any()); }

    template <class V>
    const V* get_if() const noexcept {
        return std::get_if<V>(&value);
    }
};

struct EntryError {
    EntryCore core;
    EntryErrorKind kind;
};

using EntryResult = std::variant<EntrySuccess, EntryError>;

struct BatchResult {
    std::vector<EntryResult> entries;  // one per entry, in batch order
    std::vector<std::size_t> errors;   // ascending indices of the failed entries

    // A single failed download reported in the form of a failed batch.
    static BatchResult from_entry_error(EntryError error);
};

// An ordered list of entries that an installer fills and then downloads as a whole. Entries
// wait in compact form; the one pushed last stays whole until the next change, so callers
// adjust it through the reference they got.
class Batch {
public:
    Batch() = default;

    // Appends an entry with the defaults; the reference is valid until the batch changes.
    Entry& push(std::string url, std::filesystem::path file);
    // Appends Entry::new_cached(url); the pointer is valid until the batch changes.
    expected<Entry*, AnyError> push_cached(std::string_view url);
    // Every entry whose file lies beneath `folder` (by its path text) is written into its
    // directory as resolved beneath `folder` on disk when the download needs it, so a link
    // that leads out is refused then, however the tree changed since the entry was queued.
    void confine(std::filesystem::path folder);

    // Downloads every entry, 40 at a time, and leaves the batch empty. Fails only when
    // the shared HTTP client cannot be built; the batch then keeps its entries.
    expected<BatchResult, http::Error> download(Handler& handler);

    // The entries rebuilt in full; the reference is valid until the batch changes.
    const std::vector<Entry>& entries() const;
    std::size_t size() const noexcept { return stored_.size() + (last_ ? 1 : 0); }
    bool empty() const noexcept { return size() == 0; }

    // Moves the entries out for a download; the batch is left empty and may be refilled.
    std::vector<Entry> take_entries();
    // Puts entries back (a download that could not start keeps them).
    void restore_entries(std::vector<Entry> entries);
    // The entries in their compact form; the batch is left empty.
    EntryStore take_store();
    // The folders given to confine(); the batch is left without them.
    std::vector<std::filesystem::path> take_confining();

private:
    void settle();  // packs the entry pushed last

    EntryStore stored_;
    std::optional<Entry> last_;
    std::vector<std::filesystem::path> confining_;
    // What entries() gave; rebuilt after a change, else only its last entry is refreshed (the
    // caller may have adjusted it), so every call gives the same list.
    mutable std::vector<Entry> view_;
    mutable bool view_current_ = false;
};

}  // namespace qls::download
