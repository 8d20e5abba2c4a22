#pragma once
// Tables of documents read with every reader kind: each case names the message (without its
// position) and the path that the path-tracking kinds must report, and every kind must agree.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "json/kinds.hpp"

namespace read_kinds {

// "<message> at line L column C" -> "<message>".
inline std::string without_position(const std::string& text) {
    std::size_t at = text.rfind(" at line ");
    return at == std::string::npos ? text : text.substr(0, at);
}

struct Failure {
    std::string message;  // without position
    std::string path;     // path text, "." for the document itself
};

// Reads `doc` with the three kinds; all must succeed with equal values (returned) or all fail
// with `expected` (nothing returned).
template <class T>
std::optional<T> read_all(std::string_view doc, const std::optional<Failure>& expected = std::nullopt) {
    std::optional<T> first;
    for (kinds::Kind k : kinds::all) {
        SCOPED_TRACE(std::string(kinds::name(k)) + ": " + std::string(doc.substr(0, 200)));
        auto out = kinds::read_as<T>(k, doc);
        if (!expected) {
            EXPECT_TRUE(out.value) << out.text;
            if (!out.value) return std::nullopt;
            if (!first)
                first = std::move(out.value);
            else
                EXPECT_TRUE(*first == *out.value);
            continue;
        }
        EXPECT_FALSE(out.value);
        EXPECT_EQ(without_position(out.message), expected->message);
        if (k != kinds::Kind::text) {
            EXPECT_EQ(out.path, expected->path);
        }
    }
    return first;
}

inline std::optional<Failure> fails(std::string message, std::string path = ".") {
    return Failure{std::move(message), std::move(path)};
}

}  // namespace read_kinds
