#pragma once
// application/x-www-form-urlencoded bodies, encoded as the WHATWG URL standard's serializer
// does: "name=value" pairs joined by "&", the space as "+", and every byte but ASCII
// letters, digits and *-._ as "%XX" (upper-case hex).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qls::msa {

class Form {
public:
    Form& add(std::string_view name, std::string_view value);
    // Adds the pair only when the value is present; an absent one leaves no empty pair.
    Form& add_optional(std::string_view name, const std::optional<std::string_view>& value) {
        return value ? add(name, *value) : *this;
    }
    const std::string& body() const { return body_; }

private:
    std::string body_;
};

// One name or value, encoded.
std::string form_encode(std::string_view text);

}  // namespace qls::msa
