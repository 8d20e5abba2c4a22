// Opens the input as an archive and reads every entry: any input must end in a value, never a
// crash, a hang or a read past the declared size.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zip/archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("fuzz_zip", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    auto archive = qls::zip::Archive::open("/proc/self/fd/" + std::to_string(fd));
    if (!archive) return 0;
    // Declared sizes may be huge; bound the work per input.
    std::size_t budget = 8u << 20;
    static char buf[16384];
    for (const auto& entry : archive->entries()) {
        (void)qls::zip::check_name(entry.raw_name);
        auto reader = archive->open_entry(entry);
        if (!reader) continue;
        std::uint64_t total = 0;
        while (budget > 0) {
            auto got = reader->read(buf, sizeof buf < budget ? sizeof buf : budget);
            if (!got || *got == 0) break;
            total += *got;
            budget -= *got;
            if (total > entry.size) std::abort();
        }
        if (budget == 0) break;
    }
    return 0;
}
