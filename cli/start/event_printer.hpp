/*
 * Maps each installer payload to the code that prints it, with the overload chosen by type when an
 * event is visited. The printer itself remembers nothing: values that one event leaves for another
 * are stored in the handler it refers to. The output is reached through that handler as well. This
 * makes the order of events matter, since some overloads print what an earlier one stored.
 */
#pragma once
// The entries of each installer event, one overload per payload type; `std::visit` over any
// layer's event type reaches them. Holds the handler whose state some events read or write.
#include "base/event.hpp"
#include "fabric/event.hpp"
#include "forge/event.hpp"
#include "moj/event.hpp"
#include "start/cli_handler.hpp"

namespace qls::start {

// One class serves all layers because the Fabric and Forge events include the Mojang ones, which
// include the base ones. Overloads for a lower layer are therefore shared by those above it.
class EventPrinter {
public:
    // Borrows the handler, which must outlive the printer.
    explicit EventPrinter(CliHandler& handler) : h_(handler) {}

    // Nothing to print: the feature set and the retry flag are left as they are, and the
    // filter events print only what the filters did.
    void operator()(const base::FilterFeatures&) const {}
    void operator()(const base::NeedVersion&) const {}
    // The empty bodies cannot be dropped: a visit needs a callable overload for every payload
    // type, even one that prints nothing.
    void operator()(const base::FilterLibraries&) const {}
    void operator()(const base::FilterLibrariesFiles&) const {}

    void operator()(const base::LoadedFeatures& e) const;
    void operator()(const base::LoadHierarchy& e) const;
    void operator()(const base::LoadedHierarchy& e) const;
    void operator()(const base::LoadVersion& e) const;
    void operator()(const base::LoadedVersion& e) const;
    void operator()(const base::LoadClient& e) const;
    void operator()(const base::LoadedClient& e) const;
    void operator()(const base::LoadLibraries& e) const;
    // Stores the LWJGL version that the overload for LoadedLibrariesFiles reads.
    void operator()(const base::LoadedLibraries& e) const;
    void operator()(const base::LoadedLibrariesFiles& e) const;
    void operator()(const base::NoLogger& e) const;
    void operator()(const base::LoadLogger& e) const;
    void operator()(const base::LoadedLogger& e) const;
    void operator()(const base::NoAssets& e) const;
    void operator()(const base::AssetsLoading& e) const;
    void operator()(const base::AssetsLoaded& e) const;
    void operator()(const base::VerifiedAssets& e) const;
    // Stores the major version that the overload for LoadedJvm names in its warning.
    void operator()(const base::LoadJvm& e) const;
    void operator()(const base::FoundJvmSystemVersion& e) const;
    void operator()(const base::WarnJvmUnsupportedDynamicCrt& e) const;
    void operator()(const base::WarnJvmUnsupportedPlatform& e) const;
    void operator()(const base::WarnJvmMissingDistribution& e) const;
    void operator()(const base::LoadedJvm& e) const;
    void operator()(const base::DownloadResources& e) const;
    void operator()(const base::ResourcesDownloaded& e) const;
    void operator()(const base::DownloadProgress& e) const;
    void operator()(const base::BinariesExtracted& e) const;

    // Payloads that the Mojang layer adds to the base ones.
    void operator()(const moj::InvalidatedVersion& e) const;
    void operator()(const moj::FetchVersion& e) const;
    void operator()(const moj::FetchedVersion& e) const;
    void operator()(const moj::FixedLegacyQuickPlay& e) const;
    void operator()(const moj::FixedLegacyProxy& e) const;
    void operator()(const moj::FixedLegacyMergeSort& e) const;
    void operator()(const moj::FixedLegacyResolution& e) const;
    void operator()(const moj::FixedBrokenAuthlib& e) const;
    void operator()(const moj::WarnUnsupportedQuickPlay& e) const;
    void operator()(const moj::WarnUnsupportedResolution& e) const;

    // Payloads found only in Fabric-family events.
    void operator()(const fabric::FetchLoader& e) const;
    void operator()(const fabric::FetchedLoader& e) const;

    // Payloads found only in Forge-family events.
    void operator()(const forge::Installing& e) const;
    void operator()(const forge::FetchInstaller& e) const;
    void operator()(const forge::FetchedInstaller& e) const;
    void operator()(const forge::GameInstalling& e) const;
    void operator()(const forge::InstallerLibrariesFetching& e) const;
    void operator()(const forge::InstallerLibrariesFetched& e) const;
    void operator()(const forge::InstallerProcessor& e) const;
    void operator()(const forge::Installed& e) const;
    void operator()(const forge::InstallerWaiting& e) const;

private:
    output::Output& out() const { return h_.out(); }
    // Being a reference, it lets the const overloads change the handler. They reach its private
    // fields because CliHandler names this class a friend.
    CliHandler& h_;
};

}  // namespace qls::start
