#pragma once
// The front end's own fetch of the game vendor's version manifest, shown through the
// download progress display (used to resolve the latest release or snapshot).
#include <memory>

#include "core/expected.hpp"
#include "moj/error.hpp"
#include "moj/manifest.hpp"
#include "output/output.hpp"

namespace qls::start {

expected<std::unique_ptr<moj::MojangManifest>, moj::Error> load_mojang_manifest(output::Output& out);

}  // namespace qls::start
