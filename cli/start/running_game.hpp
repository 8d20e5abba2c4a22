#pragma once
// The one running game of the process, shared by the launch and the Ctrl-C thread. The
// slot's lock is held only for short steps (store, poll, take, kill and reap), never while
// the launch waits for the game, so Ctrl-C always gets through at once.
#include <optional>

#include "core/any_error.hpp"
#include "platform/child_process.hpp"

namespace qls::start {

// Spawns `command` and stores the child in the empty slot, both under the lock, so that a
// Ctrl-C can never miss a game that was started. A game already there is a broken
// invariant (one launch per process): the process ends with code 101.
expected<pid_t, AnyError> spawn_running_game(const platform::Command& command,
                                             platform::UniqueFd& stdout_pipe);

enum class GameState : unsigned char { gone, running, ended };

struct GamePoll {
    GameState state = GameState::gone;
    platform::ExitStatus status;  // with GameState::ended
};

// Looks at the game without waiting. An ended game is taken out of the slot; `gone` means
// the slot was empty (the Ctrl-C thread took the game).
expected<GamePoll, AnyError> poll_running_game();

// For the Ctrl-C thread: kills the game, reaps it and empties the slot. False when there
// was none. Failures to kill (a game that has just ended) are ignored.
bool kill_running_game();

}  // namespace qls::start
