#pragma once
// The processors of a modern install profile: small Java programs shipped as profile
// libraries, run one after the other with the game's Java runtime, each given its
// arguments with the data values filled in, and (for newer loaders) their output files
// checked against the SHA-1 the profile expects.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/expected.hpp"
#include "forge/data_value.hpp"
#include "forge/error.hpp"
#include "forge/event.hpp"
#include "forge/install_profile.hpp"

namespace qls::forge {

// A library's coordinate text, as the profile writes it, to its file.
using LibraryMap = std::unordered_map<std::string, std::filesystem::path>;

// The value of the jar manifest's first "Main-Class: " line, trailing white space removed;
// none without a manifest, without such a line, with an empty value, or when the manifest
// cannot be read as UTF-8 lines. A file that cannot be opened or is no archive fails.
expected<std::optional<std::string>, Error> jar_main_class(const std::filesystem::path& jar);

// "[gav]" names the library's file below `libraries_dir`; otherwise "{NAME}" is replaced by
// the data value of NAME, '...' is taken literally and "\" escapes the next character.
// None when a name has no value or the text ends in an unescaped "\".
std::optional<std::string> expand_processor_arg(std::string_view arg, const std::filesystem::path& libraries_dir,
                                                const DataMap& data);

// Whether the processor runs when installing a client.
bool runs_on_client(const InstallProcessor& processor);

struct ProcessorRun {
    Handler& handler;
    const std::filesystem::path& java;
    const LibraryMap& libraries;
    const DataMap& data;
    const std::filesystem::path& libraries_dir;  // canonical
    bool check_outputs = false;
    // The install lock's descriptor, which each processor keeps open while it runs: should this
    // process end first, the lock stays held until the processor has ended too.
    int lock_fd = -1;
};

// Runs the processors in order; the first failure ends the loop.
expected<void, Error> run_processors(const ProcessorRun& run, const std::vector<InstallProcessor>& processors);

}  // namespace qls::forge
