#pragma once
// The launch description every install returns: what to run, where, with which arguments.
// The command is `jvm_file`, then `jvm_args`, then `main_class`, then `game_args`, run in
// `mc_dir`.
#include <filesystem>
#include <string>
#include <vector>

namespace qls::base {

struct Game {
    std::filesystem::path jvm_file;  // the Java executable, canonical
    std::filesystem::path mc_dir;    // the game's working directory, canonical
    std::string main_class;
    std::vector<std::string> jvm_args;   // placeholders replaced
    std::vector<std::string> game_args;  // placeholders replaced
};

}  // namespace qls::base
