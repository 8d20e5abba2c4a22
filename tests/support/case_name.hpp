#pragma once
// Names the cases of a parameterised test by what they hold. Without a name generator a case is
// named by its index, or by the raw bytes of its parameter, which change from build to build;
// these names read as the case and can be given to ctest -R. Use:
//     INSTANTIATE_TEST_SUITE_P(Accepted, DateTimeRead, testing::Values(...), test::name_by(&ReadCase::text));
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace qls::test {

// `text` in the characters a test name may hold ([A-Za-z0-9_]): each run of other bytes becomes
// one "_", and at most 48 are kept. The index follows after "__" (which the text part never
// holds), so cases that differ only in other bytes or after the cut keep apart.
inline std::string case_name(std::string_view text, std::size_t index) {
    std::string name;
    for (const char c : text) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (kept) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
        if (name.size() >= 48) break;
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    if (name.empty()) name = "empty";
    return name + "__" + std::to_string(index);
}

// A name generator naming each case by one text member of its parameter.
template <class Param, class Text>
auto name_by(Text Param::*member) {
    return [member](const testing::TestParamInfo<Param>& info) { return case_name(info.param.*member, info.index); };
}

}  // namespace qls::test
