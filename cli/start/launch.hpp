#pragma once
// The launch of the game from its launch description, and the relay of its output until
// it ends.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/game.hpp"
#include "core/any_error.hpp"
#include "output/output.hpp"
#include "platform/child_process.hpp"

namespace qls::start {

// Words a failure after "error_run_command" (the error reporter, as nested lines).
using ErrorReporter = std::function<void(output::Output&, const AnyError&)>;

struct LaunchSettings {
    // The --jvm-arg values, each already split at ",", placed after the game's own JVM
    // arguments.
    std::vector<std::string> extra_jvm_args;
    // Stop after printing the command.
    bool dry = false;
    // Texts hidden in the human copy of the command (see `identity_secrets`); the command
    // that runs and its machine copy keep them.
    std::vector<std::string> hidden;
    ErrorReporter report_error;
};

// The texts that fill ${auth_session} and ${auth_access_token} for a signed-in player
// (`uuid_hex`: 32 lower-case hex digits); none for an offline player (empty token).
std::vector<std::string> identity_secrets(std::string_view access_token, std::string_view uuid_hex);

// The Java executable; the JVM arguments, the extra ones, the main class, the game
// arguments; run in the game directory with standard output piped (no shell involved).
platform::Command game_command(base::Game game, std::span<const std::string> extra_jvm_args);

// "jvm_args": every argument of the command. Human mode shows each occurrence of a
// `hidden` text as "********".
void print_jvm_args(output::Output& out, const platform::Command& command,
                    std::span<const std::string> hidden);

// Spawns the command as the running game and relays its output until it ends; then
// "terminated" with its exit code. 0 whatever the game's status; 1 after
// "error_run_command" when it could not be spawned, read or waited for.
int launch_game(output::Output& out, const platform::Command& command, const ErrorReporter& report);

// All of it: command, "jvm_args", and unless dry, the launch.
int run_game(output::Output& out, base::Game game, const LaunchSettings& settings);

}  // namespace qls::start
