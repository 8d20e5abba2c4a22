#pragma once
// How the Java runtime of an install is chosen, and the runtime that was chosen.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qls::base {

class JvmPolicy {
public:
    enum class Kind : std::uint8_t {
        Static,            // the given executable, whatever it reports
        System,            // installed runtimes only
        Mojang,            // the game vendor's runtimes only
        SystemThenMojang,  // installed runtimes, then the vendor's (the default)
        MojangThenSystem,  // the vendor's runtimes, then installed ones
    };

    JvmPolicy() = default;
    static JvmPolicy Static(std::filesystem::path file) { return JvmPolicy(Kind::Static, std::move(file)); }
    static JvmPolicy System() { return JvmPolicy(Kind::System); }
    static JvmPolicy Mojang() { return JvmPolicy(Kind::Mojang); }
    static JvmPolicy SystemThenMojang() { return JvmPolicy(Kind::SystemThenMojang); }
    static JvmPolicy MojangThenSystem() { return JvmPolicy(Kind::MojangThenSystem); }

    Kind kind() const { return kind_; }
    // The executable of a `Static` policy; empty for the others.
    const std::filesystem::path& static_file() const { return file_; }

    friend bool operator==(const JvmPolicy&, const JvmPolicy&) = default;

private:
    explicit JvmPolicy(Kind kind, std::filesystem::path file = {}) : kind_(kind), file_(std::move(file)) {}
    Kind kind_ = Kind::SystemThenMojang;
    std::filesystem::path file_;
};

// A link of a vendor runtime to create once the download batch has run.
struct JvmLink {
    std::filesystem::path file;  // where the link goes
    std::string target;          // the target as the manifest writes it, relative to file's directory
    std::filesystem::path root;  // the runtime's directory, which the link is made beneath; none: file's directory
    friend bool operator==(const JvmLink&, const JvmLink&) = default;
};

// One candidate runtime, and in the end the chosen one.
struct SelectedJvm {
    std::filesystem::path file;          // the Java executable
    std::optional<std::string> version;  // the probe's version text, or the vendor's version name
    bool compatible = false;             // false whenever `version` is absent
    std::uint32_t major_distance = 0;    // how far the major lies above the required one
    std::optional<std::vector<JvmLink>> links;  // only for a vendor runtime
    friend bool operator==(const SelectedJvm&, const SelectedJvm&) = default;
};

}  // namespace qls::base
