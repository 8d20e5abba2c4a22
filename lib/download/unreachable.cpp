/*
 * Keeps URLs in one process-wide set behind a mutex; none is removed, so an entry lasts until the
 * process ends.
 */
#include "download/unreachable.hpp"

#include <mutex>
#include <set>
#include <string>

namespace qls::download {
namespace {

struct Memory {
    std::mutex lock;
    // The transparent std::less<> lets find() take a string_view without building a string.
    std::set<std::string, std::less<>> urls;
};

Memory& memory() {
    static Memory m;
    return m;
}

}  // namespace

void remember_unreachable(std::string_view url) {
    Memory& m = memory();
    std::lock_guard guard(m.lock);
    m.urls.emplace(url);
}

bool is_remembered_unreachable(std::string_view url) {
    Memory& m = memory();
    std::lock_guard guard(m.lock);
    return m.urls.find(url) != m.urls.end();
}

}  // namespace qls::download
