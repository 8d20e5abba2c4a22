#include "core/endpoints.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace qls {
namespace {

TEST(Endpoints, DefaultsAndOverrides) {
    std::set<std::string_view> variables;
    for (const auto& s : endpoint_settings()) {
        EXPECT_EQ(endpoint_settings()[static_cast<std::size_t>(s.endpoint)].variable, s.variable);
        EXPECT_TRUE(s.default_url.starts_with("https://"));
        EXPECT_FALSE(s.default_url.ends_with("/"));
        variables.insert(s.variable);
    }
    EXPECT_EQ(variables.size(), 14u);

    ::unsetenv("QLS_META_URL");
    EXPECT_EQ(endpoint_url(Endpoint::meta), "https://piston-meta.mojang.com");
    ::setenv("QLS_META_URL", "http://127.0.0.1:8080/world/", 1);
    EXPECT_EQ(endpoint_url(Endpoint::meta), "http://127.0.0.1:8080/world");
    ::setenv("QLS_META_URL", "", 1);
    EXPECT_EQ(endpoint_url(Endpoint::meta), "https://piston-meta.mojang.com");
    ::unsetenv("QLS_META_URL");
    EXPECT_EQ(endpoint_url(Endpoint::neoforge_maven), "https://maven.neoforged.net/releases");
}

}  // namespace
}  // namespace qls
