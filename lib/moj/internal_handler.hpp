#pragma once
// The base handler this layer puts between the base installer and its caller's handler.
// It adds the features of the options, remembers the id of the hierarchy's topmost
// version, checks version documents the manifest lists (deleting bad ones and fetching
// missing ones), applies the library fixes, and passes every event on with its tag
// unchanged. A failure cannot stop the base installer, so it waits in `error()` until the
// install reads it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/event.hpp"
#include "download/handler.hpp"
#include "moj/error.hpp"
#include "moj/event.hpp"
#include "moj/installer.hpp"
#include "moj/manifest.hpp"

namespace qls::moj {

// Download progress as DownloadProgress events of a Mojang handler, one per report.
class MojProgressAdapter final : public download::Handler {
public:
    explicit MojProgressAdapter(moj::Handler& handler) : handler_(handler) {}
    void on_progress(std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                     std::uint32_t total_size) override {
        handler_.on_event(Event(base::DownloadProgress{count, total_count, size, total_size}));
    }

private:
    moj::Handler& handler_;
};

class InternalHandler final : public base::Handler {
public:
    // `options` and `root_parent_id` must outlive the handler; `manifest` may be null, in
    // which case it is fetched the first time a version needs checking.
    InternalHandler(moj::Handler& handler, const Installer& options, std::string& root_parent_id,
                    std::unique_ptr<MojangManifest> manifest);

    void on_event(const base::Event& event) override;

    // The last failure met, if any.
    std::optional<Error>& error() { return error_; }
    const MojangManifest* manifest() const { return manifest_.get(); }

private:
    // Each returns whether the event goes on to the caller.
    bool on_filter_features(const base::FilterFeatures& e);
    bool on_load_version(const base::LoadVersion& e);
    bool on_need_version(const base::NeedVersion& e);
    bool on_filter_libraries(const base::FilterLibraries& e);

    void send(const Event& e) { handler_.on_event(e); }
    void fail(Error error) { error_.emplace(std::move(error)); }

    moj::Handler& handler_;
    const Installer& options_;
    std::string& root_parent_id_;
    std::unique_ptr<MojangManifest> manifest_;
    std::optional<Error> error_;
    MojProgressAdapter progress_;
};

}  // namespace qls::moj
