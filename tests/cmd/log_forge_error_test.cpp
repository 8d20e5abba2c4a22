#include "cmd/log_forge_error.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli_fixture.hpp"

namespace qls::cmd {
namespace {

using forge::LoaderKind;
using output::Mode;
using testing::CliCapture;

const char kTracker[] = "https://tracker.example/issues";
// Starts with the nine blanks of a continuation line, since it follows the error's own lines. The
// address is written out here a second time and must match kTracker, or the rows with hint set
// fail.
const std::string kHint =
    "\r         This version of the loader might not be supported by Quillstone, please contact developers on "
    "https://tracker.example/issues\n";

// The parse result is dereferenced without a check, so pass only coordinates that parse, with or
// without a classifier such as the ":all" used below.
maven::Gav gav(const char* text) { return *maven::Gav::parse(text); }

// Takes the status as an unsigned 32-bit value so that a row can pass one with the high bit set.
// The two modes print it differently. 5 is "5" in both, but 0xC0000005 is the signed number in the
// record, 3221225477 - 4294967296 = -1073741819, and stays hexadecimal in the human line. The
// output strings are raw bytes and need not be UTF-8.
forge::Error processor_failed(std::uint32_t status, std::string out, std::string err) {
    return forge::InstallerProcessorFailed{
        gav("net.minecraftforge:binarypatcher:1.1.1"),
        std::make_unique<forge::ProcessorOutput>(forge::ProcessorOutput{status, std::move(out), std::move(err)})};
}

struct Case {
    const char* name;
    LoaderKind kind;
    // Called four times per row, for two modes and two trackers. Some errors are built around a
    // unique_ptr, which can't be copied, so a fresh error is made for each run instead of storing
    // one in the row.
    std::function<forge::Error()> error;
    std::string machine;
    std::string human;  // without the tracker line
    bool hint;          // the tracker line ends the human lines
};

TEST(LogForgeError, WritesEachFailureInBothModes) {
    const std::vector<Case> cases = {
        {"no stable loader version: the unstable channel is suggested", LoaderKind::Forge,
         [] { return forge::LatestVersionNotFound{"1.21", true}; },
         "error_forge_latest_version_not_found\tstable\t1.21\n",
         "\r[ ERRO ] Failed to find Forge latest stable loader version for 1.21\n"
         "\r         This game version might not yet be supported by the loader\n"
         "\r         You can try to relax this by also targeting unstable loader versions with forge:1.21:unstable\n",
         false},
        {"no loader version at all: nothing to relax", LoaderKind::NeoForge,
         [] { return forge::LatestVersionNotFound{"24w14a", false}; },
         "error_neoforge_latest_version_not_found\tunstable\t24w14a\n",
         "\r[ ERRO ] Failed to find NeoForge latest unstable loader version for 24w14a\n"
         "\r         This game version might not yet be supported by the loader\n",
         false},
        {"no installer", LoaderKind::Forge, [] { return forge::InstallerNotFound{"1.20"}; },
         "error_forge_installer_not_found\t1.20\n",
         "\r[ ERRO ] Forge loader has no installer for 1.20\n"
         "\r         Note that really old versions have no installer and therefore are not supported by Quillstone\n",
         false},
        {"malformed metadata", LoaderKind::NeoForge, [] { return forge::MavenMetadataMalformed{}; },
         "error_neoforge_maven_metadata_malformed\n",
         "\r[ ERRO ] NeoForge loader has an malformed maven metadata\n"
         "\r         Likely an issue on the loader's API side\n",
         false},
        {"no profile", LoaderKind::Forge, [] { return forge::InstallerProfileNotFound{}; },
         "error_forge_installer_profile_not_found\n", "\r[ ERRO ] Forge installer has no installer profile\n", true},
        {"incoherent profile", LoaderKind::NeoForge, [] { return forge::InstallerProfileIncoherent{}; },
         "error_neoforge_installer_profile_incoherent\n",
         "\r[ ERRO ] NeoForge installer profile is incoherent with what should've been downloaded\n", true},
        {"no version metadata", LoaderKind::Forge, [] { return forge::InstallerVersionMetadataNotFound{}; },
         "error_forge_installer_version_metadata_not_found\n",
         "\r[ ERRO ] Forge installer has no embedded version metadata\n", true},
        {"missing entry", LoaderKind::Forge, [] { return forge::InstallerFileNotFound{"data/client.lzma"}; },
         "error_forge_installer_file_not_found\tdata/client.lzma\n",
         "\r[ ERRO ] Forge installer is missing a required file: data/client.lzma\n", true},
        {"unknown processor", LoaderKind::NeoForge,
         [] { return forge::InstallerProcessorNotFound{gav("net.neoforged:AutoRenamingTool:2.0.3:all")}; },
         "error_neoforge_installer_processor_not_found\tnet.neoforged:AutoRenamingTool:2.0.3:all\n",
         "\r[ ERRO ] NeoForge installer could not find a processor net.neoforged:AutoRenamingTool:2.0.3:all\n", true},
        {"no main class", LoaderKind::Forge,
         [] { return forge::InstallerProcessorMainClassNotFound{gav("net.minecraftforge:jarsplitter:1.1.4")}; },
         "error_forge_installer_processor_main_class_not_found\tnet.minecraftforge:jarsplitter:1.1.4\n",
         "\r[ ERRO ] Forge installer could not find the main class for processor net.minecraftforge:jarsplitter:1.1.4\n",
         true},
        {"missing dependency: only the processor is an argument", LoaderKind::Forge,
         [] {
             return forge::InstallerProcessorDependencyNotFound{gav("net.minecraftforge:jarsplitter:1.1.4"),
                                                                gav("net.sf.jopt-simple:jopt-simple:6.0-alpha-3")};
         },
         "error_forge_installer_processor_dependency_not_found\tnet.minecraftforge:jarsplitter:1.1.4\n",
         "\r[ ERRO ] Forge installer could not find the dependency net.sf.jopt-simple:jopt-simple:6.0-alpha-3 for "
         "processor net.minecraftforge:jarsplitter:1.1.4\n",
         true},
        {"failed processor: text output, bytes that are not UTF-8 as a list", LoaderKind::Forge,
         [] { return processor_failed(5, "patching client", "bad \xE9"); },
         "error_forge_installer_processor_failed\tnet.minecraftforge:binarypatcher:1.1.1\t5\tpatching client\t"
         "[98, 97, 100, 32, 233]\n",
         "\r[ ERRO ] Forge installer processor net.minecraftforge:binarypatcher:1.1.1 failed (exit code: 5):\n"
         "\r         stdout: patching client\n"
         "\r         stderr: bad \xEF\xBF\xBD\n",
         true},
        // A stack trace reads as lines under the first; other controls stay escaped.
        {"failed processor: two lines on each stream", LoaderKind::Forge,
         [] {
             return processor_failed(1, "line one\nline two\ttabbed\n",
                                     "java.lang.Error: \x1b[2Jboom\n\tat A.b(A.java:1)\r\n\xff");
         },
         "error_forge_installer_processor_failed\tnet.minecraftforge:binarypatcher:1.1.1\t1\t"
         "line one\\nline two\\ttabbed\\n\t[106, 97, 118, 97, 46, 108, 97, 110, 103, 46, 69, 114, 114, 111, 114, 58, "
         "32, 27, 91, 50, 74, 98, 111, 111, 109, 10, 9, 97, 116, 32, 65, 46, 98, 40, 65, 46, 106, 97, 118, 97, 58, "
         "49, 41, 13, 10, 255]\n",
         "\r[ ERRO ] Forge installer processor net.minecraftforge:binarypatcher:1.1.1 failed (exit code: 1):\n"
         "\r         stdout: line one\n"
         "         line two\ttabbed\n"
         "\r         stderr: java.lang.Error: \\x1b[2Jboom\n"
         "         \tat A.b(A.java:1)\\x0d\n"
         "         \xEF\xBF\xBD\n",
         true},
        {"failed processor: a status with the high bit set", LoaderKind::NeoForge,
         [] { return processor_failed(0xC0000005u, "", ""); },
         "error_neoforge_installer_processor_failed\tnet.minecraftforge:binarypatcher:1.1.1\t-1073741819\t\t\n",
         "\r[ ERRO ] NeoForge installer processor net.minecraftforge:binarypatcher:1.1.1 failed (exit code: "
         "0xc0000005):\n"
         "\r         stdout: \n"
         "\r         stderr: \n",
         true},
        {"invalid output", LoaderKind::Forge,
         [] {
             Sha1 expected{};
             for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::uint8_t>(i * 13);
             return forge::InstallerProcessorInvalidOutput{gav("net.minecraftforge:installertools:1.4.1"),
                                                           "libraries/client-srg.jar",
                                                           std::make_unique<Sha1>(expected)};
         },
         "error_forge_installer_processor_invalid_output\tnet.minecraftforge:installertools:1.4.1\t"
         "libraries/client-srg.jar\n",
         "\r[ ERRO ] Forge installer processor net.minecraftforge:installertools:1.4.1 produced invalid output:\n"
         "\r         At: libraries/client-srg.jar\n"
         "\r         Expected: 000d1a2734414e5b6875828f9ca9b6c3d0ddeaf7\n",
         true},
        {"a Mojang failure", LoaderKind::NeoForge,
         [] { return base::Error{base::VersionNotFound{"neoforge-21.1.77"}}; },
         "error_version_not_found\tneoforge-21.1.77\n", "\r[ ERRO ] Version neoforge-21.1.77 not found\n", false},
    };
    for (const Case& c : cases) {
        for (Mode mode : {Mode::Machine, Mode::Human}) {
            for (std::string_view tracker : {std::string_view(kTracker), std::string_view()}) {
                CliCapture cap(mode);
                log_forge_error(cap.cli, c.error(), c.kind, tracker);
                const std::string hint = c.hint && !tracker.empty() ? kHint : "";
                EXPECT_EQ(cap.bytes(), mode == Mode::Machine ? c.machine : c.human + hint)
                    << c.name << (mode == Mode::Machine ? " (machine)" : " (human)")
                    << (tracker.empty() ? " without a tracker" : "");
            }
        }
    }
}

}  // namespace
}  // namespace qls::cmd
