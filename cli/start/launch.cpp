#include "start/launch.hpp"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/pipe_read.hpp"
#include "start/log_relay.hpp"
#include "start/running_game.hpp"

namespace qls::start {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kMask = "********";
// How long the pipe is still read after the game ended: a grandchild may hold it open.
constexpr milliseconds kDrainAfterExit{1000};
// How often a silent game is looked at, to notice that it ended.
constexpr milliseconds kPollInterval{100};

// The entry is finished first, so what the reporter writes comes after it. The reporter may be
// unset, and calling an empty std::function would throw. The result is the exit code that the
// callers pass on.
int run_failure(output::Output& out, const AnyError& error, const ErrorReporter& report) {
    out.log("error_run_command").line(output::LogLevel::Error, "Failed to run command").finish();
    if (report) report(out, error);
    return 1;
}

// The code is shown as a signed 32-bit number, in both modes: 4294967295 would appear as -1.
void print_terminated(output::Output& out, const platform::ExitStatus& status) {
    out.log("terminated")
        .arg(static_cast<std::int32_t>(status.code))
        .line_fmt(output::LogLevel::Info, "Terminated: {}", static_cast<std::int32_t>(status.code))
        .finish();
}

// Cuts the bytes read from the pipe into lines for the relay. A line longer than kMaxPiece
// goes on in pieces of at most that size, each cut before a UTF-8 character, so a game that
// never ends its line keeps memory flat.
class LineSplitter {
public:
    static constexpr std::size_t kMaxPiece = std::size_t{1} << 20;

    explicit LineSplitter(LogRelay& relay) : relay_(&relay) {}
    void feed(std::string_view chunk) {
        while (!chunk.empty()) {
            const void* nl = std::memchr(chunk.data(), '\n', chunk.size());
            if (nl == nullptr) {
                line_.append(chunk);
                relay_long_pieces();
                return;
            }
            const std::size_t len = static_cast<const char*>(nl) - chunk.data() + 1;
            if (line_.empty()) {
                relay_->line(chunk.substr(0, len));
            } else {
                line_.append(chunk.substr(0, len));
                relay_long_pieces();
                relay_->line(line_);
                line_.clear();
            }
            chunk.remove_prefix(len);
        }
    }
    // The last piece without a line feed is a line too.
    void finish() {
        if (!line_.empty()) relay_->line(line_);
        line_.clear();
        relay_->finish();
    }

private:
    void relay_long_pieces() {
        while (line_.size() > kMaxPiece) {
            std::size_t cut = kMaxPiece;
            // Back over at most three continuation bytes; invalid text is cut anywhere.
            for (std::size_t back = 0; back < 3 && (static_cast<unsigned char>(line_[cut]) & 0xC0) == 0x80; ++back)
                --cut;
            if ((static_cast<unsigned char>(line_[cut]) & 0xC0) == 0x80) cut = kMaxPiece;
            relay_->line(std::string_view(line_).substr(0, cut));
            line_.erase(0, cut);
        }
    }

    LogRelay* relay_;
    std::string line_;
};

// How the reading stopped. With `game_ended` the exit status has been filled in; with
// `output_ended` the game was not yet seen to end and must still be waited for; with `game_gone`
// there is no status to report.
enum class Relayed : unsigned char { output_ended, game_ended, game_gone };

// Reads the pipe to its end; once the game is seen to have ended, for at most
// kDrainAfterExit more. Polls the game after every read and whenever the pipe is silent.
expected<Relayed, AnyError> relay_output(int fd, LineSplitter& lines, platform::ExitStatus& status) {
    char buf[8192];
    std::optional<Clock::time_point> drain_until;
    while (true) {
        milliseconds wait = kPollInterval;
        if (drain_until) {
            // Rounding up keeps a rest of 0.4 ms as a wait of 1 ms instead of 0, so the reading
            // stops only once the deadline has really come.
            wait = std::chrono::ceil<milliseconds>(*drain_until - Clock::now());
            if (wait.count() <= 0) return Relayed::game_ended;
        }
        auto ready = platform::wait_readable(fd, wait);
        if (!ready) return unexpected(std::move(ready.error()));
        if (*ready) {
            auto n = platform::read_some(fd, buf);
            if (!n) {
                // A broken pipe is how some platforms report that the writers are gone, so it
                // counts as the end of the output, like a read of 0 bytes.
                if (n.error().io_kind() == IoKind::broken_pipe) break;
                return unexpected(std::move(n.error()));
            }
            if (*n == 0) break;
            lines.feed(std::string_view(buf, *n));
        }
        // The status is already stored by now. Another poll that reported the end again would push
        // the deadline on, and a chatty grandchild could then hold the loop open.
        if (drain_until) continue;
        auto poll = poll_running_game();
        if (!poll) return unexpected(std::move(poll.error()));
        if (poll->state == GameState::gone) return Relayed::game_gone;
        if (poll->state == GameState::ended) {
            status = poll->status;
            drain_until = Clock::now() + kDrainAfterExit;
        }
    }
    // Reached only when the pipe ended. If that happened during the drain time, the status is
    // known and nothing is left to wait for.
    return drain_until ? Relayed::game_ended : Relayed::output_ended;
}

// After the end of the output: the game may still run (it closed its standard output), so
// look at it again and again without ever holding the slot while waiting.
expected<std::optional<platform::ExitStatus>, AnyError> await_game() {
    // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms: a game that ends right after its output is
    // noticed quickly, and a long-running one costs few polls.
    milliseconds pause{1};
    while (true) {
        auto poll = poll_running_game();
        if (!poll) return unexpected(std::move(poll.error()));
        if (poll->state == GameState::gone) return std::optional<platform::ExitStatus>();
        if (poll->state == GameState::ended) return std::optional(poll->status);
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, milliseconds{50});
    }
}

}  // namespace

// The token "abc" with the digits "12ef" gives "token:abc:12ef" and then "abc". `print_jvm_args`
// masks in this order; with the token first, the session text would no longer be found and its
// digits would stay in view.
std::vector<std::string> identity_secrets(std::string_view access_token, std::string_view uuid_hex) {
    if (access_token.empty()) return {};
    std::string session = "token:";
    session += access_token;
    session += ':';
    session += uuid_hex;
    // The session first: it holds the token, and is hidden whole.
    return {std::move(session), std::string(access_token)};
}

platform::Command game_command(base::Game game, std::span<const std::string> extra_jvm_args) {
    platform::Command c;
    c.program = std::move(game.jvm_file);
    c.args = std::move(game.jvm_args);
    c.args.reserve(c.args.size() + extra_jvm_args.size() + 1 + game.game_args.size());
    c.args.insert(c.args.end(), extra_jvm_args.begin(), extra_jvm_args.end());
    // Java takes everything after the main class as the program's own arguments, so each JVM
    // argument, the extra ones included, has to come before it.
    c.args.push_back(std::move(game.main_class));
    for (auto& a : game.game_args) c.args.push_back(std::move(a));
    if (!game.mc_dir.empty()) c.working_dir = std::move(game.mc_dir);
    c.stdin_mode = platform::Stdio::inherit;
    c.stdout_mode = platform::Stdio::pipe;
    // Only standard output goes through the relay; what the game writes to standard error goes
    // directly to this process's own.
    c.stderr_mode = platform::Stdio::inherit;
    return c;
}

void print_jvm_args(output::Output& out, const platform::Command& command,
                    std::span<const std::string> hidden) {
    auto log = out.log("jvm_args");
    log.args(command.args);
    // The machine copy above holds the arguments unmasked; the masking below is done for human
    // mode only.
    if (out.machine()) return;
    log.line(output::LogLevel::Info, "Arguments:");
    std::string shown;
    for (const std::string& arg : command.args) {
        shown = arg;
        for (const std::string& secret : hidden) {
            // An empty text is found at every position, so the loop below would insert masks
            // without end.
            if (secret.empty()) continue;
            // The search goes on behind the mask just written, so a secret made of asterisks
            // cannot match its own mask forever. In "x=abc" with the secret "abc", the match at 2
            // is replaced and the search resumes at 10.
            for (std::size_t at = shown.find(secret); at != std::string::npos;
                 at = shown.find(secret, at + kMask.size()))
                shown.replace(at, secret.size(), kMask);
        }
        log.additional(shown);
    }
}

int launch_game(output::Output& out, const platform::Command& command, const ErrorReporter& report) {
    out.log("launching").line(output::LogLevel::Pending, "Launching...").finish();
    platform::UniqueFd pipe;
    auto pid = spawn_running_game(command, pipe);
    if (!pid) return run_failure(out, pid.error(), report);
    out.log("launched")
        .arg(static_cast<long long>(*pid))
        .line(output::LogLevel::Success, "Launched")
        .line_fmt(output::LogLevel::Info, "Process: {}", static_cast<long long>(*pid))
        .finish();

    LogRelay relay(out);
    LineSplitter lines(relay);
    platform::ExitStatus status;
    auto relayed = relay_output(pipe.get(), lines, status);
    // Done before the result is looked at, so a last partial line and an unfinished log event are
    // still printed when the reading failed.
    lines.finish();
    pipe.reset();
    if (!relayed) return run_failure(out, relayed.error(), report);
    // No exit status was obtained, so there is no "terminated" entry, and this is not treated as a
    // failure.
    if (*relayed == Relayed::game_gone) return 0;
    if (*relayed == Relayed::output_ended) {
        auto ended = await_game();
        if (!ended) return run_failure(out, ended.error(), report);
        if (!*ended) return 0;
        status = **ended;
    }
    print_terminated(out, status);
    return 0;
}

int run_game(output::Output& out, base::Game game, const LaunchSettings& settings) {
    const platform::Command command = game_command(std::move(game), settings.extra_jvm_args);
    print_jvm_args(out, command, settings.hidden);
    if (settings.dry) return 0;
    return launch_game(out, command, settings.report_error);
}

}  // namespace qls::start
