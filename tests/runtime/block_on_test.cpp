#include "runtime/block_on.hpp"
#include "runtime/blocking.hpp"
#include "runtime/notify.hpp"
#include "runtime/sleep.hpp"
#include "runtime/task_set.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qls::runtime {
namespace {

using namespace std::chrono_literals;

Task<int> add_later(int a, int b, std::chrono::milliseconds after) {
    co_await sleep_for(after);
    co_return a + b;
}

TEST(BlockOn, ReturnsTheResultAndNestsTasks) {
    EXPECT_EQ(block_on(add_later(2, 3, 0ms)), 5);
    auto chain = []() -> Task<std::string> {
        int x = co_await add_later(1, 1, 1ms);
        int y = co_await add_later(x, 10, 0ms);
        co_return std::to_string(y);
    };
    EXPECT_EQ(block_on(chain()), "12");
    bool ran = false;
    block_on([](bool* r) -> Task<void> {
        *r = true;
        co_return;
    }(&ran));
    EXPECT_TRUE(ran);
}

TEST(BlockOn, RunsEveryTaskOnTheCallingThreadAndTakesResultsInFinishingOrder) {
    const auto caller = std::this_thread::get_id();
    auto op = [](std::thread::id caller) -> Task<std::vector<int>> {
        // Each task sleeps, then waits for the one before it to finish: the finishing order
        // is 10, 20, 30 however late the machine runs each of them.
        Notify after_10, after_20;
        struct Step {
            int value;
            Notify* wait;  // the previous task's end, if any
            Notify* done;  // this one's, if a task waits for it
        };
        TaskSet<int> set;
        for (Step step : {Step{30, &after_20, nullptr}, Step{10, nullptr, &after_10}, Step{20, &after_10, &after_20}}) {
            set.spawn([](Step step, std::thread::id caller) -> Task<int> {
                co_await sleep_for(std::chrono::milliseconds(step.value));
                if (step.wait) co_await step.wait->wait();
                if (step.done) step.done->notify();
                if (std::this_thread::get_id() != caller) co_return -1;
                co_return step.value;
            }(step, caller));
        }
        std::vector<int> order;
        while (!set.empty()) order.push_back(co_await set.next());
        co_return order;
    };
    EXPECT_EQ(block_on(op(caller)), (std::vector<int>{10, 20, 30}));
}

TEST(BlockOn, BlockingWorkRunsOffTheLoopThreadAndResumesOnIt) {
    auto op = []() -> Task<bool> {
        const auto loop_thread = std::this_thread::get_id();
        auto owned = std::make_unique<int>(7);  // jobs may own move-only values
        auto job = [owned = std::move(owned)] { return std::make_pair(std::this_thread::get_id(), *owned); };
        auto worker = co_await run_blocking(std::move(job));
        co_return worker.first != loop_thread && worker.second == 7 &&
            std::this_thread::get_id() == loop_thread;
    };
    EXPECT_TRUE(block_on(op()));
}

TEST(BlockOn, TwoSuccessiveCallsShareNoRunningWork) {
    // The first call leaves a task sleeping when it returns; the task is dropped with its
    // runtime and never runs during (or after) the second call.
    int late_runs = 0;
    auto first = [](int* late) -> Task<int> {
        TaskSet<int> set;
        set.spawn([](int* late) -> Task<int> {
            co_await sleep_for(20ms);
            ++*late;
            co_return 0;
        }(late));
        set.spawn(add_later(1, 0, 0ms));
        co_return co_await set.next();  // the quick one; the sleeper is still pending
    };
    EXPECT_EQ(block_on(first(&late_runs)), 1);
    EXPECT_EQ(block_on(add_later(0, 0, 60ms)), 0);
    EXPECT_EQ(late_runs, 0);
}

TEST(BlockOnDeathTest, ANestedCallEndsTheProcessWith101) {
    auto inner = []() -> Task<int> { co_return 1; };
    auto outer = [&]() -> Task<int> { co_return block_on(inner()); };
    EXPECT_EXIT(block_on(outer()), ::testing::ExitedWithCode(101), "inside a running block_on");
}

TEST(BlockOnDeathTest, AnOperationWaitingForNothingEndsTheProcessWith101) {
    auto stuck = []() -> Task<int> {
        Notify never;
        co_await never.wait();
        co_return 0;
    };
    EXPECT_EXIT(block_on(stuck()), ::testing::ExitedWithCode(101), "never comes");
}

}  // namespace
}  // namespace qls::runtime
