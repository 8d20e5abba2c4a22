#pragma once
// The vendor's real documents that tests read, kept in the repository under tests/data/ (its
// README says what each is and where it came from).
#include <filesystem>

namespace qls::test {

inline std::filesystem::path vendor_samples() { return std::filesystem::path(QLS_SOURCE_DIR) / "tests" / "data"; }

}  // namespace qls::test
