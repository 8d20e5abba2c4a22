// The program installing a vendor Java runtime whose file lists, over three starts, try to
// write outside the main directory through links an earlier list left on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "start_support.hpp"

namespace qls::e2e {
namespace {

constexpr std::string_view index_path = "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

class RuntimeLinks : public WorldRun {
protected:
    // The run ended with the unsafe-path error for `origin`.
    static void expect_unsafe(const Result& r, const std::string& origin) {
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_EQ(records(r.out, "error_base"), std::vector<std::string>{origin}) << r.out;
        EXPECT_EQ(records(r.out, "error_io"), std::vector<std::string>{"invalid_input"}) << r.out;
    }
    // `start --dry` of a version that needs the vendor runtime, with `files` and a bin/java
    // (the launch names it) as its file list.
    Result start_with(const std::string& files) {
        world_->reset();
        const std::string variant = R"([{"availability": {"group": 1, "progress": 100}, "manifest": {"url": )" +
                                    json_string(world_->url("/evil/manifest.json")) +
                                    R"(}, "version": {"name": "17.0.15", "released": "2025-01-01T00:00:00Z"}}])";
        world_->faults(R"({"path": ")" + std::string(index_path) + R"(", "no_validators": true, "body": )" +
                       json_string(R"({"linux": {"java-runtime-gamma": )" + variant + "}}") + "}");
        world_->faults(R"({"path": "/evil/evil", "no_validators": true, "body": "#!/bin/sh\n"})");
        world_->faults(R"({"path": "/evil/manifest.json", "no_validators": true, "body": )" +
                       json_string(R"({"files": {)" + files + ", " + file("bin/java") + "}}") + "}");
        fs::remove(main_ / "jvm/java-runtime-gamma.json");  // no digest to tell the new list by
        return start({"start", "--dry", "--jvm-policy", "mojang", "27.0"});
    }
    // An executable file of the list, a small script.
    std::string file(const std::string& key) const {
        return json_string(key) + R"(: {"type": "file", "executable": true, "downloads": {"raw": {"url": )" +
               json_string(world_->url("/evil/evil")) + R"(, "size": 10}}})";
    }
};

TEST_F(RuntimeLinks, AThreeRunLinkEscapeWritesNothingOutside) {
    const fs::path outside = scratch_ / "outside";  // three levels above the runtime
    fs::create_directories(outside);
    const fs::path runtime = main_ / "jvm/java-runtime-gamma";

    Result first = start_with(R"("s": {"type": "link", "target": "."}, "d": {"type": "directory"},
                                 "d/s": {"type": "link", "target": "."}, "d/d": {"type": "directory"},
                                 "d/d/s": {"type": "link", "target": "."})");
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    ASSERT_TRUE(fs::is_symlink(runtime / "d/d/s"));

    const std::string escape = "d/d/s/../s/../s/../../../outside";
    Result second = start_with(R"("c": {"type": "link", "target": ")" + escape + R"("})");
    expect_unsafe(second, escape);
    EXPECT_FALSE(fs::is_symlink(runtime / "c"));

    // The link as an install without this check made it: the third list writes through it.
    if (!fs::is_symlink(runtime / "c")) fs::create_directory_symlink(escape, runtime / "c");
    Result third = start_with(file("c/evil"));
    expect_unsafe(third, "c/evil");
    EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
}  // namespace qls::e2e
