// The processor loop: side filter, jar and class path from the library map, the child
// process, and the output checks.
#include "forge/processors.hpp"

#include <algorithm>
#include <utility>

#include "base/check_file.hpp"
#include "base/error.hpp"
#include "json/sha1.hpp"
#include "platform/child_process.hpp"
#include "platform/path_list.hpp"

namespace qls::forge {

namespace fs = std::filesystem;

// An absent list passes, but a list that is present and empty does not: no sides gives true,
// ["client", "server"] gives true, ["server"] and [] give false.
bool runs_on_client(const InstallProcessor& processor) {
    return !processor.sides ||
           std::find(processor.sides->begin(), processor.sides->end(), ProcessorSide::client) != processor.sides->end();
}

namespace {

// Called once the process has exited with success. The map has no fixed order, so with several bad
// outputs, which one gets reported is unspecified.
expected<void, Error> check_outputs(const ProcessorRun& run, const InstallProcessor& processor) {
    for (const auto& [file_text, sha1_text] : processor.outputs) {
        auto file = expand_processor_arg(file_text, run.libraries_dir, run.data);
        auto sha1_hex = expand_processor_arg(sha1_text, run.libraries_dir, run.data);
        // An output whose path or digest text cannot be expanded is passed over, as is one whose
        // expanded digest does not parse as SHA-1. Only that entry is skipped; the remaining
        // outputs are still checked.
        if (!file || !sha1_hex) continue;
        auto sha1 = json::parse_sha1_hex(*sha1_hex);
        if (!sha1) continue;
        auto valid = base::check_file(*file, std::nullopt, *sha1, false);
        // Two different results: an error means the check itself could not be carried out, while a
        // false value means the file did not pass it and becomes the invalid output error with the
        // expected digest.
        if (!valid) return unexpected(Error(std::move(valid).error()));
        if (!*valid)
            return unexpected(
                Error(InstallerProcessorInvalidOutput{processor.jar, fs::path(*file), std::make_unique<Sha1>(*sha1)}));
    }
    return {};
}

// Everything that can be looked up is resolved before the event is sent and the process started,
// so a missing jar, main class or dependency fails without the handler hearing of this processor.
expected<void, Error> run_processor(const ProcessorRun& run, const InstallProcessor& processor) {
    // The map is keyed by coordinate text, so a processor matches only when its text equals the
    // library's exactly.
    const auto jar = run.libraries.find(processor.jar.text());
    if (jar == run.libraries.end()) return unexpected(Error(InstallerProcessorNotFound{processor.jar}));
    auto main_class = jar_main_class(jar->second);
    if (!main_class) return unexpected(std::move(main_class).error());
    // The outer result failing means the jar could not be read; an empty inner value means it was
    // read but names no main class.
    if (!*main_class) return unexpected(Error(InstallerProcessorMainClassNotFound{processor.jar}));

    // The processor's own jar goes first because Java searches the class path in order, so its
    // classes win over same-named ones in a dependency.
    std::vector<fs::path> class_path{jar->second};
    for (const maven::Gav& dependency : processor.classpath) {
        const auto found = run.libraries.find(dependency.text());
        if (found == run.libraries.end())
            return unexpected(Error(InstallerProcessorDependencyNotFound{processor.jar, dependency}));
        class_path.push_back(found->second);
    }
    auto joined = platform::join_path_list(class_path);
    if (!joined) return unexpected(Error::internal(std::move(joined).error(), "class path: " + processor.jar.text()));

    std::optional<std::string_view> task;
    // Only the first two arguments are looked at, and unexpanded: ["--task", "X", "--in", "y"]
    // reports X, while "--task" further along reports none. The view borrows from the processor's
    // arguments.
    if (processor.args.size() >= 2 && processor.args[0] == "--task") task = processor.args[1];
    run.handler.on_event(Event(InstallerProcessor{processor.jar, task}));

    platform::Command command;
    command.program = run.java;
    // The main class is named explicitly because Java ignores -cp when started with -jar. Both
    // strings are moved out here and must not be read afterwards.
    command.args = {"-cp", std::move(*joined), std::move(**main_class)};
    for (const std::string& arg : processor.args) {
        auto expanded = expand_processor_arg(arg, run.libraries_dir, run.data);
        // An argument that cannot be expanded is handed over exactly as the profile wrote it, not
        // treated as a failure.
        command.args.push_back(expanded ? std::move(*expanded) : arg);
    }
    // Its own process group, so that an interrupt of the launcher ends it with everything it
    // started instead of leaving it writing into the main directory; and killed when the
    // launcher ends in any other way. Until it has ended, no other run may take the lock.
    command.own_group = true;
    command.ends_with_parent = true;
    if (run.lock_fd >= 0) command.kept_fds.push_back(run.lock_fd);
    auto result = platform::run_captured(std::move(command));
    if (!result) return unexpected(Error::internal(std::move(result).error(), "spawn: " + base::display_path(run.java)));
    // The process did start but ended badly; its captured output and error text travel with the
    // error, so the caller can show what Java printed.
    if (!result->status.success()) {
        auto output = std::make_unique<ProcessorOutput>(ProcessorOutput{
            static_cast<std::uint32_t>(result->status.code), std::move(result->out), std::move(result->err)});
        return unexpected(Error(InstallerProcessorFailed{processor.jar, std::move(output)}));
    }
    if (run.check_outputs) return check_outputs(run, processor);
    return {};
}

}  // namespace

expected<void, Error> run_processors(const ProcessorRun& run, const std::vector<InstallProcessor>& processors) {
    for (const InstallProcessor& processor : processors) {
        // A processor for the server alone is skipped silently, without an event.
        if (!runs_on_client(processor)) continue;
        if (auto done = run_processor(run, processor); !done) return done;
    }
    return {};
}

}  // namespace qls::forge
