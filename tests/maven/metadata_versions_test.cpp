#include "maven/metadata_versions.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qls::maven {
namespace {

std::vector<std::string> versions_of(std::string_view doc) {
    std::vector<std::string> out;
    MetadataVersions it(doc);
    while (auto v = it.next()) out.emplace_back(*v);
    EXPECT_FALSE(it.next().has_value()) << "an ended list stays ended";
    return out;
}

TEST(MetadataVersions, ListsEveryVersionElementOfARealDocument) {
    std::ifstream in(QLS_TEST_DATA "/forge-maven-metadata.xml", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // The project's own version directly under the root counts too.
    EXPECT_EQ(versions_of(ss.str()),
              (std::vector<std::string>{"1.21.1-52.1.9", "1.20.1-47.4.9", "1.21.1-52.1.9",
                                        "1.7.10-10.13.4.1614-1.7.10"}));
}

TEST(MetadataVersions, WhatEndsTheListAndWhatDoesNot) {
    struct Case {
        std::string doc;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"<versions><version>1.0</version><version>2.0</version></versions>", {"1.0", "2.0"}},
        // Texts come as written: no trimming, no entity decoding.
        {"<version> 1&amp;2 </version>", {" 1&amp;2 "}},
        // An empty element yields nothing and the list goes on.
        {"<version></version><version>3</version>", {"3"}},
        {"<version a=\"x\">4</version>", {"4"}},
        // A version as character data is not a text.
        {"<version><![CDATA[5]]></version><version>6</version>", {"6"}},
        {"<version>7<!-- c --></version>", {"7"}},
        {"<p:version>8</p:version><version>9</version>", {"9"}},
        // Markup the list cannot make sense of ends it.
        {"<version>1<b>2</b></version><version>3</version>", {"1"}},
        {"<version>1</other><version>2</version>", {"1"}},
        {"<version/><version>2</version>", {}},
        {"<version>1</version><<broken<version>2</version>", {"1"}},
        {"<version>1</version><version>2", {"1", "2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(versions_of(c.doc), c.want) << c.doc;
}

}  // namespace
}  // namespace qls::maven
