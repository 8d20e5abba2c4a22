/*
 * Both readers hand an open descriptor to the same JSON parser; the result type alone selects the
 * document's shape.
 */
#include "base/runtime_manifest.hpp"

#include "json/json.hpp"

namespace qls::base {

expected<JvmMetaManifest, json::JsonPathError> read_jvm_meta_manifest(int fd) {
    return json::from_file<JvmMetaManifest>(fd);
}

expected<JvmManifest, json::JsonPathError> read_jvm_manifest(int fd) { return json::from_file<JvmManifest>(fd); }

}  // namespace qls::base
