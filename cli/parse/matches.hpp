#pragma once
// What a parse found: per argument id its values and where they came from, and the chosen
// subcommand with its own matches. Typed reads that disagree with the definition are faults.
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace qls::parse {

enum class ValueSource : std::uint8_t { default_value, env, command_line };

struct MatchedArg {
    ValueSource source = ValueSource::default_value;
    unsigned occurrences = 0;  // on the command line
    std::size_t first_position = 0;  // token index of the first occurrence
    std::vector<std::string> raw;
    std::vector<std::any> values;
};

// A read that does not match the definition: ends the run with code 101.
[[noreturn]] void definition_fault(std::string_view what);

class Matches {
public:
    std::map<std::string, MatchedArg, std::less<>> args;
    std::string subcommand_name;
    std::unique_ptr<Matches> subcommand;

    const MatchedArg* find(std::string_view id) const;
    bool explicit_(std::string_view id) const;  // given on the command line or by the environment

    bool flag(std::string_view id) const { return one<bool>(id).value_or(false); }
    std::uint8_t count(std::string_view id) const { return one<std::uint8_t>(id).value_or(0); }

    template <class T>
    std::optional<T> one(std::string_view id) const {
        const MatchedArg* m = find(id);
        if (!m || m->values.empty()) return std::nullopt;
        if (m->values.size() != 1) definition_fault(id);
        return cast<T>(m->values.front(), id);
    }

    template <class T>
    std::vector<T> many(std::string_view id) const {
        std::vector<T> out;
        if (const MatchedArg* m = find(id))
            for (const auto& v : m->values) out.push_back(cast<T>(v, id));
        return out;
    }

private:
    template <class T>
    static T cast(const std::any& v, std::string_view id) {
        const T* p = std::any_cast<T>(&v);
        if (!p) definition_fault(id);
        return *p;
    }
};

}  // namespace qls::parse
