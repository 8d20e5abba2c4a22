#pragma once
// The test process's own peak resident size since a reset, for tests that bound the memory
// a library call takes (the kernel's high-water mark, VmHWM, which clear_refs resets).
#include <fstream>
#include <string>

namespace qls::test {

inline void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// In KiB; 0 when /proc does not tell.
inline long peak_memory_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return 0;
}

// A bound on the memory a call may take, in KiB. AddressSanitizer keeps freed blocks in its
// quarantine and adds shadow memory, so under it the same call peaks higher: the bound is
// looser there, still below what reading a document whole would take.
inline constexpr long memory_bound_kb(long kb) {
#if defined(__SANITIZE_ADDRESS__)
    return kb * 8 / 5;
#else
    return kb;
#endif
}

}  // namespace qls::test
