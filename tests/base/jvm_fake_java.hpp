#pragma once
// Test helpers: a scratch directory removed afterwards, fake "java" executables that
// answer "-version" as a script says, and a recorder of the selection's events.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "base/jvm_events.hpp"

namespace qls::base::test {

class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qls-base-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

// Writes an executable shell script `file` running `body`.
inline std::filesystem::path write_script(const std::filesystem::path& file, const std::string& body) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file;
}

// A "java" that reports `version` on standard error the way real runtimes do.
inline std::filesystem::path fake_java(const std::filesystem::path& file, const std::string& version) {
    return write_script(file, "echo 'openjdk version \"" + version +
                                  "\" 2022-01-18' >&2\n"
                                  "echo 'OpenJDK Runtime Environment (build " + version + ")' >&2");
}

struct EventRecorder : JvmEventSink {
    std::vector<JvmEvent> events;
    void on_jvm_event(const JvmEvent& event) override { events.push_back(event); }

    std::vector<FoundJvmSystemVersion> found() const {
        std::vector<FoundJvmSystemVersion> out;
        for (const auto& e : events)
            if (auto* f = std::get_if<FoundJvmSystemVersion>(&e)) out.push_back(*f);
        return out;
    }
};

}  // namespace qls::base::test

namespace qls::base {

// Readable failure messages for the recorded events.
inline void PrintTo(const FoundJvmSystemVersion& e, std::ostream* os) {
    *os << "FoundJvmSystemVersion{" << e.file << ", " << e.version << ", " << e.compatible << "}";
}
inline void PrintTo(const LoadedJvm& e, std::ostream* os) {
    *os << "LoadedJvm{" << e.file << ", " << e.version.value_or("<none>") << ", " << e.compatible << "}";
}
inline void PrintTo(const LoadJvm& e, std::ostream* os) { *os << "LoadJvm{" << e.major_version << "}"; }
inline void PrintTo(const JvmEvent& e, std::ostream* os) {
    std::visit([os](const auto& v) { PrintTo(v, os); }, e);
}

}  // namespace qls::base
