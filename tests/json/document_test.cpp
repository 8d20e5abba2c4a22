// A real version document through every reader kind: the kinds agree, and the compact form
// that the writer makes of it reads back equal.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kinds.hpp"
#include "support/vendor_samples.hpp"

namespace {

namespace json = qls::json;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(Document, VersionDocumentReadsAlikeAndRoundTrips) {
    std::string doc = slurp(qls::test::vendor_samples() / "mojang/versions/1.12.2.json");
    ASSERT_GT(doc.size(), 20000u);
    auto text = kinds::read_as<json::Value>(kinds::Kind::text, doc);
    ASSERT_TRUE(text.value) << text.text;
    for (kinds::Kind k : {kinds::Kind::file, kinds::Kind::stream}) {
        auto other = kinds::read_as<json::Value>(k, doc);
        ASSERT_TRUE(other.value) << kinds::name(k) << ": " << other.text;
        EXPECT_TRUE(*other.value == *text.value) << kinds::name(k);
    }
    auto compact = json::to_string(*text.value);
    ASSERT_TRUE(compact);
    EXPECT_LT(compact->size(), doc.size());
    EXPECT_EQ(compact->find('\n'), std::string::npos);
    auto back = json::from_text<json::Value>(*compact);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == *text.value);
    // Members keep document order.
    EXPECT_EQ(text.value->object().front().key, "assetIndex");

    // Cutting the document anywhere fails with an end-of-data message, never more.
    for (std::size_t cut : {doc.size() / 3, doc.size() / 2, doc.size() - 2}) {
        auto part = kinds::read_as<json::Value>(kinds::Kind::stream, std::string_view(doc).substr(0, cut));
        ASSERT_FALSE(part.value);
        EXPECT_EQ(part.message.rfind("EOF while parsing", 0), 0u) << part.message;
    }
}

}  // namespace
