#pragma once
// Reads records from buffered content with the same operations as the tokenizer, so the
// same record declarations serve both. Its errors carry no position or path of their own:
// with a parent reader they take the parent's current position and path (the value that
// was buffered, or the record whose members were kept aside), else none.
#include <string>
#include <string_view>

#include "json/reader.hpp"
#include "json/value.hpp"

namespace qls::json {

class ContentReader {
public:
    static constexpr bool tracks_path = false;
    explicit ContentReader(const Value& root, Tokenizer* parent = nullptr)
        : pending_(&root), parent_(parent) {}

    Token peek() const;
    bool read_null();
    bool read_bool(bool& value);
    bool read_number(Number& number);
    bool read_string(std::string_view& text);

    bool begin_array(Cursor& cursor);
    bool next_element(Cursor& cursor, bool& has);
    bool end_array(Cursor&) { return true; }
    bool end_record_array(Cursor& cursor, std::size_t members);

    bool begin_object(Cursor& cursor);
    bool next_key(Cursor& cursor, std::string_view& key, bool& has);
    bool colon() { return true; }
    bool end_object(Cursor&) { return true; }
    bool end_enum_object(Cursor& cursor);

    bool skip_value() {
        pending_ = nullptr;
        return true;
    }
    bool read_content(Value& value);

    bool unexpected(Token token, std::string_view expecting_a, std::string_view expecting_b = {});
    bool fail(std::string message);
    bool fail_peek(std::string message) { return fail(std::move(message)); }
    bool fail_duplicate(std::string_view key);

    void push_key(std::string_view) {}
    void push_stable_key(std::string_view) {}
    void push_variant(std::string_view) {}
    void push_index(std::size_t) {}
    void pop() {}

    void adopt(Failure failure) {
        if (failed_) return;
        failed_ = true;
        failure_ = std::move(failure);
    }
    Tokenizer* parent() const { return parent_; }

    bool failed() const { return failed_; }
    const Failure& failure() const { return failure_; }
    Failure take_failure() { return std::move(failure_); }

private:
    const Value* pending_;
    Tokenizer* parent_;
    bool failed_ = false;
    Failure failure_;
};

}  // namespace qls::json
