// The base install sequence: every step of an install in its order, one download batch
// for every missing file, then the file steps that need the downloaded files and the
// launch description.
#include <optional>
#include <string_view>
#include <utility>

#include "base/assets.hpp"
#include "base/hierarchy.hpp"
#include "base/installer.hpp"
#include "base/jvm_links.hpp"
#include "base/jvm_mojang.hpp"
#include "base/launch_arguments.hpp"
#include "base/legacy_assets.hpp"
#include "base/libraries.hpp"
#include "base/logging_config.hpp"
#include "base/natives.hpp"
#include "base/progress_adapter.hpp"
#include "download/entry.hpp"

namespace qls::base {
namespace {

// The Java of the first version, child first, that names one.
RequiredJvm hierarchy_required_jvm(std::span<const HierarchyVersion> hierarchy) {
    for (const HierarchyVersion& version : hierarchy) {
        if (const auto& java = version.metadata.java_version) {
            // Major version and component come from the same version and are not mixed along the
            // chain: a child that gives only a major version hides the component its parent names.
            std::optional<std::string_view> component;
            if (java->component) component = *java->component;
            return required_jvm(java->major_version, component);
        }
    }
    return required_jvm(std::nullopt, std::nullopt);
}

// Offers the batch to the handler, then downloads it. Nothing happens for an empty batch.
expected<void, Error> download_resources(Handler& handler, download::Batch& batch) {
    if (batch.empty()) return {};
    bool cancel = false;
    // The handler answers through cancel, which is read as soon as on_event returns, before any
    // transfer of the batch starts.
    handler.on_event(DownloadResources{cancel});
    if (cancel) return unexpected(Error{DownloadResourcesCancelled{}});
    DownloadProgressAdapter progress(handler);
    auto result = batch.download(progress);
    if (!result) return unexpected(Error::download_resources(result.error()));
    // A batch can run to its end and still hold failed entries. Those count as a failure of the
    // install too, and the whole result goes into the error. ResourcesDownloaded is therefore sent
    // only when no entry failed.
    if (!result->errors.empty()) return unexpected(Error::batch_failed(std::move(*result)));
    handler.on_event(ResourcesDownloaded{});
    return {};
}

}  // namespace

// Runs in two phases around download_resources. Before it, each load step works out paths and
// queues missing files into one batch; after it, the steps that open or link those files run. The
// first error ends the install, and files already written stay in place.
expected<Game, Error> Installer::install(Handler& handler) const {
    FeatureSet features;
    handler.on_event(FilterFeatures{features});
    handler.on_event(LoadedFeatures{features});
    download::Batch batch;

    auto hierarchy = load_hierarchy(*this, handler);
    if (!hierarchy) return unexpected(std::move(hierarchy.error()));

    auto client_jar = load_client(*this, handler, *hierarchy, batch);
    if (!client_jar) return unexpected(std::move(client_jar.error()));

    auto files = load_libraries(*this, handler, *hierarchy, features, *client_jar, batch);
    if (!files) return unexpected(std::move(files.error()));

    auto logging = load_logging_config(*this, handler, *hierarchy, batch);
    if (!logging) return unexpected(std::move(logging.error()));

    auto assets = load_assets(*this, handler, *hierarchy, batch);
    if (!assets) return unexpected(std::move(assets.error()));

    // Unlike a plain queued file, the vendor's index and file list may be downloaded during this
    // call, since they decide what goes into the batch.
    auto jvm = find_jvm(*this, handler, hierarchy_required_jvm(*hierarchy), batch);
    if (!jvm) return unexpected(std::move(jvm.error()));

    // Looked up before the batch runs, so a hierarchy without a main class fails without
    // downloading it.
    const auto main_class = hierarchy_main_class(*hierarchy);
    if (!main_class) return unexpected(Error{MainClassNotFound{}});

    if (auto downloaded = download_resources(handler, batch); !downloaded)
        return unexpected(std::move(downloaded.error()));

    // The archives in natives_files may have arrived with the batch just now, so this cannot move
    // above the download.
    auto natives_dir = extract_natives(bin_dir, version, files->class_files, files->natives_files);
    if (!natives_dir) return unexpected(std::move(natives_dir.error()));
    handler.on_event(BinariesExtracted{*natives_dir});

    if (auto copied = copy_legacy_resources(mc_dir, assets->legacy); !copied)
        return unexpected(std::move(copied.error()));

    if (auto modes = apply_jvm_modes(jvm->runtime_dir, jvm->executables); !modes)
        return unexpected(std::move(modes.error()));
    if (auto linked = hard_link_files(jvm->jvm.links); !linked) return unexpected(std::move(linked.error()));

    std::optional<std::filesystem::path> virtual_dir;
    if (assets->legacy) virtual_dir = assets->legacy->virtual_dir;
    // A view into assets, which stays alive until build_game has returned.
    std::optional<std::string_view> index_name;
    if (assets->index_id) index_name = *assets->index_id;

    // The inputs hold pointers to locals of this function, so they must not outlive the call.
    // virtual_dir is passed by address even when it is empty: absence is told by the optional, not
    // by a null pointer.
    LaunchInputs inputs;
    inputs.hierarchy = *hierarchy;
    inputs.features = &features;
    inputs.main_class = *main_class;
    inputs.class_files = files->class_files;
    inputs.natives_dir = &*natives_dir;
    inputs.logging = &*logging;
    inputs.assets_index_name = index_name;
    inputs.virtual_dir = &virtual_dir;
    inputs.jvm_file = &jvm->jvm.file;
    return build_game(*this, inputs);
}

}  // namespace qls::base
