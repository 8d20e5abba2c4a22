/*
 * Filters a repeated look's events against the recorded tags of the first, forwarding those that
 * differ or need an answer.
 */
#include "forge/repeated_look.hpp"

#include <variant>

namespace qls::forge {

namespace {

bool hands_back(const Event& event) {
    return std::holds_alternative<base::FilterFeatures>(event) || std::holds_alternative<base::NeedVersion>(event) ||
           std::holds_alternative<base::FilterLibraries>(event) ||
           std::holds_alternative<base::FilterLibrariesFiles>(event) ||
           std::holds_alternative<base::DownloadResources>(event);
}

}  // namespace

void LookEvents::look_again() {
    // The recorded tags are kept, so each later look is compared with the first one.
    again_ = true;
    apart_ = false;
    at_ = 0;
}

void LookEvents::on_event(const Event& event) {
    if (!again_) {
        first_.push_back(event.index());
        handler_.on_event(event);
        return;
    }
    // Tags alone are compared, not contents: after A B C, a look A B D A forwards D and the last
    // A.
    if (!apart_ && at_ < first_.size() && first_[at_] == event.index()) {
        ++at_;
        if (!hands_back(event)) return;
    } else {
        apart_ = true;
    }
    handler_.on_event(event);
}

}  // namespace qls::forge
