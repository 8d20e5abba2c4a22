#pragma once
// The version list of a maven-metadata.xml document: the text of every "version" element,
// wherever it stands, in document order.
#include <optional>
#include <string_view>

#include "xml/reader.hpp"

namespace qls::maven {

class MetadataVersions {
public:
    // Reads `document` in place; it must outlive the iteration and the texts it yields.
    explicit MetadataVersions(std::string_view document);

    // The next version text exactly as written (no entity decoding, no trimming); absent
    // once the list ends. Markup the list cannot make sense of (a nested start tag, a
    // mismatched or self-closing version element, a syntax error) ends it for good.
    std::optional<std::string_view> next();

private:
    xml::Reader reader_;
    bool in_version_ = false;
    bool done_ = false;
};

}  // namespace qls::maven
