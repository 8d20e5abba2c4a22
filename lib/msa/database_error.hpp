#pragma once
// msa::DatabaseError: why the account database could not be read or written. No variant
// carries a display text; the front end words them with the database path.
#include <variant>

#include "core/any_error.hpp"
#include "json/error.hpp"

namespace qls::msa {

struct DatabaseError {
    struct Io {
        AnyError error;  // kind io
    };
    struct Corrupted {};    // the existing file is not a valid database document
    struct WriteFailed {};  // writing the new document failed; the old file is kept

    std::variant<Io, Corrupted, WriteFailed> value;

    static DatabaseError io(AnyError error) { return {Io{std::move(error)}}; }
    // A failing read of the file is Io of the same kind (without the system's detail);
    // every other reading error is Corrupted.
    static DatabaseError from_json(const json::JsonPathError& error);

    template <class V>
    const V* get_if() const noexcept {
        return std::get_if<V>(&value);
    }
    template <class V>
    bool is() const noexcept {
        return std::holds_alternative<V>(value);
    }
};

}  // namespace qls::msa
