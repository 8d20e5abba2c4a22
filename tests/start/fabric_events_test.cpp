// The Fabric-family layer's own events through the handler, under each loader's names, and
// the layers below reached through the Fabric-family event type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/loader_names.hpp"
#include "output/capture.hpp"
#include "parse/start_version.hpp"
#include "start/cli_handler.hpp"

namespace qls::start {
namespace {

using fabric::LoaderKind;
using output::Mode;
using output::testing::Capture;

// Checks the bytes a CliHandler writes when it gets Fabric-family events, with each handler bound
// to its own Capture and the loader's id and display name. Events from the layers below are
// wrapped step by step, base into moj into fabric, and then take the same route. The call goes
// through the fabric::Handler base, so on_event is looked up in that interface alone.
void send(CliHandler& handler, const fabric::Event& event) {
    fabric::Handler& as_fabric = handler;
    as_fabric.on_event(event);
}

TEST(FabricEvents, FetchAndFetchedLoaderUnderEachLoadersNames) {
    const struct {
        LoaderKind kind;
        const char* id;
        const char* name;
    } loaders[] = {{LoaderKind::Fabric, "fabric", "Fabric"},
                   {LoaderKind::Quilt, "quilt", "Quilt"},
                   {LoaderKind::LegacyFabric, "legacyfabric", "LegacyFabric"},
                   {LoaderKind::Babric, "babric", "Babric"}};
    for (const auto& l : loaders) {
        SCOPED_TRACE(l.id);
        const cmd::LoaderNames names = cmd::loader_names(l.kind);
        EXPECT_EQ(names.id, l.id);
        EXPECT_EQ(names.name, l.name);
        const std::string id = l.id, name = l.name;
        // The two formats order the versions differently: machine entries give the game version
        // first, as in "babric_fetch_loader", 1.21.4, 0.16.10, while the human line reads "loader
        // 0.16.10 for 1.21.4".
        const struct {
            Mode mode;
            std::string expected;
        } runs[] = {
            {Mode::Machine,
             id + "_fetch_loader\t1.21.4\t0.16.10\n" + id + "_fetched_loader\t1.21.4\t0.16.10\n"},
            // The pending line is replaced by its outcome; neither hides without -v.
            {Mode::Human,
             "\r[  ..  ] Fetching " + name + " loader 0.16.10 for 1.21.4\r[  OK  ] Fetched " + name +
                 " loader 0.16.10 for 1.21.4\n"},
        };
        for (const auto& r : runs) {
            // A new capture and handler for each mode, so the expected bytes start from an empty
            // sink.
            Capture cap(r.mode, 0);
            parse::StartArgs args;
            CliHandler handler(cap.out, args, std::string(names.id), std::string(names.name));
            send(handler, fabric::FetchLoader{"1.21.4", "0.16.10"});
            send(handler, fabric::FetchedLoader{"1.21.4", "0.16.10"});
            EXPECT_EQ(cap.sink.bytes, r.expected);
        }
    }
}

TEST(FabricEvents, LowerLayersKeepTheirFiltersAndEntries) {
    Capture cap(Mode::Machine, 0);
    parse::StartArgs args;
    args.include_natives = {"extra.so"};
    CliHandler handler(cap.out, args, "quilt", "Quilt");

    std::vector<std::filesystem::path> class_files, natives_files;
    // The event refers to the caller's vectors instead of copying them, which is how the handler's
    // addition shows up in natives_files after the call.
    send(handler, fabric::from_moj(moj::from_base(base::FilterLibrariesFiles{class_files, natives_files})));
    EXPECT_EQ(natives_files, std::vector<std::filesystem::path>{"extra.so"});
    // The retry flag of a missing version is the layer's business, never the handler's.
    bool retry = false;
    const std::filesystem::path file = "versions/quilt-1.21.4-0.26.4/quilt-1.21.4-0.26.4.json";
    send(handler, fabric::from_moj(moj::from_base(base::NeedVersion{"quilt-1.21.4-0.26.4", file, retry})));
    EXPECT_FALSE(retry);
    send(handler, fabric::from_moj(moj::FetchVersion{"1.21.4"}));
    send(handler, fabric::from_moj(moj::WarnUnsupportedQuickPlay{}));
    // NeedVersion leaves no entry, and entries from the lower layers carry no loader prefix: it is
    // "fetch_version" even though the handler was built for quilt.
    EXPECT_EQ(cap.sink.bytes,
              "include_natives_file\textra.so\nfetch_version\t1.21.4\nwarn_unsupported_quick_play\n");
}

}  // namespace
}  // namespace qls::start
