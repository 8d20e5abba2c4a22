#include "base/jvm_probe.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/jvm_version.hpp"
#include "platform/child_process.hpp"
#include "platform/child_wait.hpp"
#include "platform/pipe_read.hpp"

namespace qls::base {
namespace {

using Clock = std::chrono::steady_clock;

// "-version" prints a few lines; anything far beyond that is not a runtime worth asking.
constexpr std::size_t max_probe_output = std::size_t{1} << 20;
// Without process descriptors an ended probe is only noticed by looking again.
constexpr std::chrono::milliseconds fallback_wait{10};

struct Probe {
    SelectedJvm* candidate;
    platform::Child child;
    platform::UniqueFd err;
    platform::UniqueFd exit_fd;
    std::string output;
    std::optional<platform::ExitStatus> status;
    bool running = true;

    // Ends this probe without a version; a process still alive is killed and reaped.
    void give_up() {
        running = false;
        err.reset();
        exit_fd.reset();
        (void)child.kill_and_wait();
    }

    // Looks at the process and the pipe without waiting, and ends the probe when it can.
    void settle(std::uint32_t required_major) {
        if (!status) {
            auto st = child.try_wait();
            if (!st) return give_up();
            if (*st) {
                status = **st;
                exit_fd.reset();
            }
        }
        if (!status) return;
        if (!status->success()) return give_up();
        // The process is gone; its output counts once every writer has closed the pipe.
        if (err) return;
        running = false;
        if (auto parsed = parse_java_version_output(output)) {
            JvmFit fit = jvm_fit(parsed->major, required_major);
            candidate->version = std::move(parsed->version);
            candidate->compatible = fit.compatible;
            candidate->major_distance = fit.major_distance;
        }
    }

    void read_output() {
        char buf[8192];
        auto got = platform::read_some(err.get(), buf);
        if (!got) return give_up();
        if (*got == 0) {
            err.reset();
            return;
        }
        if (output.size() + *got > max_probe_output) return give_up();
        output.append(buf, *got);
    }
};

std::optional<Probe> start_probe(SelectedJvm& candidate) {
    platform::Command command;
    command.program = candidate.file;
    command.args = {"-version"};
    command.stdin_mode = platform::Stdio::inherit;
    command.stdout_mode = platform::Stdio::null;
    command.stderr_mode = platform::Stdio::pipe;
    auto child = platform::Child::spawn(command);
    if (!child) return std::nullopt;
    platform::UniqueFd err = std::move(child->stderr_pipe());
    platform::UniqueFd exit_fd = platform::exit_descriptor(*child);
    return Probe{&candidate, std::move(*child), std::move(err), std::move(exit_fd), {}, {}, true};
}

}  // namespace

void check_jvm(std::span<SelectedJvm> candidates, std::uint32_t required_major,
               std::chrono::milliseconds time_limit) {
    const auto deadline = Clock::now() + time_limit;
    std::vector<Probe> probes;
    probes.reserve(candidates.size());
    for (SelectedJvm& candidate : candidates)
        if (auto probe = start_probe(candidate)) probes.push_back(std::move(*probe));

    std::vector<int> fds;
    std::vector<Probe*> owners;
    std::vector<char> is_pipe;
    while (true) {
        bool any_running = false;
        for (Probe& p : probes) {
            if (p.running) p.settle(required_major);
            any_running = any_running || p.running;
        }
        if (!any_running) break;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;

        // Wake on output, on a process ending, or at the deadline.
        fds.clear();
        owners.clear();
        is_pipe.clear();
        bool blind = false;
        for (Probe& p : probes) {
            if (!p.running) continue;
            if (p.err) {
                fds.push_back(p.err.get());
                owners.push_back(&p);
                is_pipe.push_back(1);
            }
            if (p.status) continue;
            if (p.exit_fd) {
                fds.push_back(p.exit_fd.get());
                owners.push_back(&p);
                is_pipe.push_back(0);
            } else {
                blind = true;
            }
        }
        if (blind) left = std::min(left, fallback_wait);
        auto ready = platform::wait_any_readable(fds, left);
        // Waiting itself failed: the probes cannot be followed any further.
        if (!ready) break;
        for (std::size_t i = 0; i < fds.size(); ++i)
            if ((*ready)[i] && is_pipe[i] && owners[i]->running && owners[i]->err)
                owners[i]->read_output();
    }

    // Probes still running now are given up; the runtime's answer came too late.
    for (Probe& p : probes)
        if (p.running) p.give_up();
}

}  // namespace qls::base
