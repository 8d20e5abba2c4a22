/*
 * Pulls version texts from an XML token stream, one per call, carrying two flags between calls:
 * whether a version element is open and whether the list has ended.
 */
#include "maven/metadata_versions.hpp"

namespace qls::maven {

MetadataVersions::MetadataVersions(std::string_view document)
    : reader_(xml::Reader::over(document)) {}

std::optional<std::string_view> MetadataVersions::next() {
    while (!done_) {
        const xml::Next n = reader_.next();
        if (n.status != xml::Status::token) break;
        const xml::Token& t = n.token;
        // A prefixed name does not count as a version element.
        const bool is_version = t.prefix.empty() && t.local == "version";
        switch (t.kind) {
            case xml::TokenKind::element_start:
                if (in_version_) done_ = true;
                else in_version_ = is_version;
                break;
            case xml::TokenKind::text:
                // The flag stays set on return, so the next call resumes inside the element and
                // meets its close tag.
                if (in_version_) return t.value;
                break;
            case xml::TokenKind::element_close:
                if (in_version_ && !is_version) done_ = true;
                in_version_ = false;
                break;
            case xml::TokenKind::element_empty:
                if (in_version_) done_ = true;
                break;
            default: break;
        }
    }
    done_ = true;
    return std::nullopt;
}

}  // namespace qls::maven
