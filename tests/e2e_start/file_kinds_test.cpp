// What stands at a name the program reads, from outside: a FIFO where a document belongs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "start_support.hpp"

namespace qls::e2e {
namespace {

class FileKinds : public WorldRun {};

TEST_F(FileKinds, AFifoAtAVersionDocumentIsThatFilesErrorAndNothingWaits) {
    const std::string id = world_->value("QLS_WORLD_RELEASE");
    const fs::path doc = main_ / "versions" / id / (id + ".json");
    fs::create_directories(doc.parent_path());
    ASSERT_EQ(::mkfifo(doc.c_str(), 0644), 0);
    auto l = launch({"start", "--dry", id});
    Result r = l->wait(std::chrono::seconds(30));
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "not a regular file")) << r.out;
    EXPECT_TRUE(has(r.out, doc.string())) << r.out;
    EXPECT_TRUE(records(r.out, "launching").empty());
}

}  // namespace
}  // namespace qls::e2e
