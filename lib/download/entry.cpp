#include "download/entry.hpp"

namespace qls::download {

BatchResult BatchResult::from_entry_error(EntryError error) {
    BatchResult r;
    r.entries.reserve(1);
    r.entries.emplace_back(std::move(error));
    r.errors = {0};
    return r;
}

Entry& Batch::push(std::string url, std::filesystem::path file) {
    return entries_.emplace_back(std::move(url), std::move(file));
}

}  // namespace qls::download
