/*
 * Requests the version manifest under a progress display that lives just for this call, and turns
 * a failed request into the moj::Error that the caller reports.
 */
#include "start/mojang_manifest.hpp"

#include "start/progress_state.hpp"

namespace qls::start {

expected<std::unique_ptr<moj::MojangManifest>, moj::Error> load_mojang_manifest(output::Output& out) {
    ProgressState progress(out);
    auto manifest = moj::request_manifest(progress);
    if (!manifest) return unexpected(moj::Error(std::move(manifest.error())));
    return std::move(*manifest);
}

}  // namespace qls::start
