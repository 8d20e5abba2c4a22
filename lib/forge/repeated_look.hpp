#pragma once
// The events of the looks at one install. A look that follows a wait walks the same steps as
// the look before it, whose reports were already given; they are passed on again only from
// where the second look goes its own way.
#include <cstddef>
#include <vector>

#include "forge/event.hpp"

namespace qls::forge {

class LookEvents final : public Handler {
public:
    explicit LookEvents(Handler& handler) : handler_(handler) {}

    // What follows is a look again: its events that repeat the first look's, in the same
    // order, are held back. Events that hand a value back to the installer (the feature set,
    // the retry flag, the library filters, the cancel flag) always reach the handler.
    void look_again();

    void on_event(const Event& event) override;

private:
    Handler& handler_;
    std::vector<std::size_t> first_;  // the first look's tags, in order
    std::size_t at_ = 0;              // the next of them a look again may repeat
    bool again_ = false;
    bool apart_ = false;              // the look again went its own way
};

}  // namespace qls::forge
