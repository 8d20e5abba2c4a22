#include "runtime/block_on.hpp"
#include "runtime/channel.hpp"
#include "runtime/notify.hpp"
#include "runtime/task_set.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qls::runtime {
namespace {

Task<int> send_all(Channel<int>& ch, int from, int count, std::vector<int>& sent) {
    for (int i = from; i < from + count; ++i) {
        co_await ch.send(i);
        sent.push_back(i);
    }
    co_return 0;
}

// Senders wait while the queue is full; every item arrives once, each sender's in order,
// and the receiver is woken for new items.
TEST(Channel, SendersWaitForRoomAndNothingIsLost) {
    auto op = []() -> Task<std::vector<int>> {
        Notify wake;
        Channel<int> ch(2, &wake);
        std::vector<int> sent;
        TaskSet<int> senders;
        senders.spawn(send_all(ch, 0, 5, sent));
        senders.spawn(send_all(ch, 100, 5, sent));
        co_await wake.wait();
        // Both senders ran until the queue was full.
        EXPECT_EQ(ch.size(), 2u);
        EXPECT_EQ(sent.size(), 2u);
        std::vector<int> got;
        while (got.size() < 10) {
            if (auto v = ch.try_recv()) {
                got.push_back(*v);
                EXPECT_LE(ch.size(), 2u);
                continue;
            }
            co_await wake.wait();
        }
        while (!senders.empty()) (void)co_await senders.next();
        co_return got;
    };
    std::vector<int> got = block_on(op());
    std::vector<int> first, second;
    for (int v : got) (v < 100 ? first : second).push_back(v);
    EXPECT_EQ(first, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(second, (std::vector<int>{100, 101, 102, 103, 104}));
}

}  // namespace
}  // namespace qls::runtime
