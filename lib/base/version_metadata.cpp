/*
 * Reads a version document from a descriptor, byte stream, archive entry or text by handing it to
 * the JSON reader for that source, with the members described by the header's records.
 */
#include "base/version_metadata.hpp"

#include "base/entry_stream.hpp"
#include "json/json.hpp"

namespace qls::base {

expected<VersionMetadata, json::JsonPathError> deserialize_version_metadata_file(int fd) {
    return json::from_file<VersionMetadata>(fd);
}

expected<VersionMetadata, json::JsonPathError> deserialize_version_metadata_zip(json::ByteStream& stream) {
    return json::from_stream<VersionMetadata>(stream);
}

expected<VersionMetadata, json::JsonPathError> deserialize_version_metadata_zip(zip::EntryReader& entry) {
    EntryStream stream(entry);
    return json::from_stream<VersionMetadata>(stream);
}

// The boxed codec fills a fresh allocation and sets the pointer only once the whole document was
// read.
expected<BoxedVersionMetadata, json::JsonPathError> deserialize_boxed_version_metadata_zip(zip::EntryReader& entry) {
    EntryStream stream(entry);
    return json::from_stream<BoxedVersionMetadata>(stream);
}

expected<VersionMetadata, json::Error> deserialize_version_metadata_slice(std::string_view text) {
    return json::from_text<VersionMetadata>(text);
}

}  // namespace qls::base
