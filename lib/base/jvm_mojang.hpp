#pragma once
// The game vendor's Java runtimes: one installed for the component the version needs, its
// missing files queued into the install's batch, and the Java step of the install sequence
// that ties it to the choice among installed runtimes.
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/event.hpp"
#include "base/installer.hpp"
#include "base/jvm_policy.hpp"
#include "base/jvm_select.hpp"
#include "core/expected.hpp"
#include "download/entry.hpp"

namespace qls::base {

// Where the vendor's runtime index is, on its metadata host.
inline constexpr std::string_view jvm_meta_manifest_path =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

// Installs the first variant of `component` for this platform under jvm/<component>/ (its
// file list kept as jvm/<component>.json): the index is a cached download, the file list is
// downloaded again only when it no longer matches the index; directories are made now,
// missing or damaged files are queued into `batch` and links are returned in the record's
// `links`, all to be made after the batch. A queued file that the list marks executable is
// downloaded with its mode; one kept as it is is appended to `executables`, for
// apply_jvm_modes after the batch. None, after event 24 or 25, when the vendor has
// no runtime for this platform or component. A component that is not one normal path
// component, a file list key that is not a safe relative path and a link that leads out of
// the runtime's directory are the unsafe-path error.
expected<std::optional<SelectedJvm>, Error> install_jvm_mojang(const Installer& installer, Handler& handler,
                                                               std::string_view component,
                                                               download::Batch& batch,
                                                               std::vector<std::filesystem::path>& executables);

// Mode 0755 for each file that lacks it (after the download batch, before the runtime is
// started), each looked up beneath `runtime_dir` as the tree is then: one that leads out is
// the unsafe-path error (origin: the file beneath `runtime_dir`); another failure: `Internal`
// with the file's path as origin.
expected<void, Error> apply_jvm_modes(const std::filesystem::path& runtime_dir,
                                      std::span<const std::filesystem::path> executables);

// The runtime of an install and what is left to do for it after the batch.
struct FoundJvm {
    SelectedJvm jvm;
    std::vector<std::filesystem::path> executables;  // for apply_jvm_modes; empty unless a vendor runtime
    std::filesystem::path runtime_dir;                // the vendor runtime's folder, which holds them
};

// The install sequence's Java step: select_jvm with the installer's policy, the vendor step
// above and events 21, 22 and 26 sent to `handler`. No runtime: `JvmNotFound`.
expected<FoundJvm, Error> find_jvm(const Installer& installer, Handler& handler, const RequiredJvm& required,
                                   download::Batch& batch, const SystemJvmSearch& search = {});

}  // namespace qls::base
