#pragma once
// A test suite that shares one world server among its tests: started once for the suite,
// its faults and files reset before each test.
#include <gtest/gtest.h>

#include "support/test_server.hpp"

namespace qls::test {

class ServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new TestServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { server_->reset(); }
    static inline TestServer* server_ = nullptr;
};

}  // namespace qls::test
