#include "start/running_game.hpp"

#include <mutex>

#include "output/output.hpp"

namespace qls::start {

namespace {

struct Slot {
    std::mutex lock;
    std::optional<platform::Child> game;
};

Slot& running_game() {
    static Slot slot;
    return slot;
}

}  // namespace

expected<pid_t, AnyError> spawn_running_game(const platform::Command& command,
                                             platform::UniqueFd& stdout_pipe) {
    Slot& slot = running_game();
    std::lock_guard guard(slot.lock);
    if (slot.game) output::detail::broken_invariant("more than one game run at a time");
    auto child = platform::Child::spawn(command);
    if (!child) return unexpected(std::move(child.error()));
    stdout_pipe = std::move(child->stdout_pipe());
    const pid_t pid = child->pid();
    slot.game.emplace(std::move(*child));
    return pid;
}

expected<GamePoll, AnyError> poll_running_game() {
    Slot& slot = running_game();
    std::lock_guard guard(slot.lock);
    if (!slot.game) return GamePoll{};
    auto status = slot.game->try_wait();
    if (!status) return unexpected(std::move(status.error()));
    if (!*status) return GamePoll{GameState::running, {}};
    slot.game.reset();
    return GamePoll{GameState::ended, **status};
}

bool kill_running_game() {
    Slot& slot = running_game();
    std::lock_guard guard(slot.lock);
    if (!slot.game) return false;
    // Killed and reaped under the lock: a launch that finds the slot empty may let the
    // process end at once, and must not leave behind a game that nobody has reaped. Reaping
    // right after SIGKILL takes no time.
    (void)slot.game->kill_and_wait();
    slot.game.reset();
    return true;
}

}  // namespace qls::start
