/*
 * Serves the reader operations from a Value tree already in memory. pending_ points at the value
 * to be read next: a read takes it and clears it, and opening a container moves it into the
 * cursor, which then sets pending_ to one child after another. Reads dereference pending_
 * directly, so callers peek first and act on the token they got. The first failure is kept and
 * later ones leave it as it is.
 */
#include "json/content_reader.hpp"

namespace qls::json {

namespace {
// The wording matches Tokenizer::unexpected, so a type error reads the same from text and from
// buffered content.
std::string found_of(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::null: return "null";
        case Value::Kind::boolean: return v.boolean() ? "boolean `true`" : "boolean `false`";
        case Value::Kind::number: return v.number().found();
        case Value::Kind::string: return text::found_string(v.string());
        case Value::Kind::array: return "sequence";
        case Value::Kind::object: return "map";
    }
    return {};
}
}  // namespace

Token ContentReader::peek() const {
    if (!pending_) return Token::eof;
    switch (pending_->kind()) {
        case Value::Kind::null: return Token::null;
        case Value::Kind::boolean: return pending_->boolean() ? Token::true_ : Token::false_;
        case Value::Kind::number: return Token::number;
        case Value::Kind::string: return Token::string;
        case Value::Kind::array: return Token::array;
        case Value::Kind::object: return Token::object;
    }
    return Token::other;
}

bool ContentReader::read_null() {
    pending_ = nullptr;
    return true;
}

bool ContentReader::read_bool(bool& value) {
    value = pending_->boolean();
    pending_ = nullptr;
    return true;
}

bool ContentReader::read_number(Number& number) {
    number = pending_->number();
    pending_ = nullptr;
    return true;
}

// The view points into the tree itself, so it holds while that string is left unchanged.
bool ContentReader::read_string(std::string_view& text) {
    text = pending_->string();
    pending_ = nullptr;
    return true;
}

// The cursor keeps the container because reading its children reuses pending_, also for containers
// nested inside.
bool ContentReader::begin_array(Cursor& cursor) {
    cursor.container = pending_;
    cursor.index = 0;
    pending_ = nullptr;
    return true;
}

bool ContentReader::next_element(Cursor& cursor, bool& has) {
    const auto& a = cursor.container->array();
    has = cursor.index < a.size();
    if (has) pending_ = &a[cursor.index++];
    return true;
}

// cursor.index counts the elements handed out. An array of 3 read by a record that took 2 fails
// with "invalid length 3, expected 2 elements in sequence".
bool ContentReader::end_record_array(Cursor& cursor, std::size_t members) {
    std::size_t n = cursor.container->array().size();
    if (cursor.index >= n) return true;
    return fail("invalid length " + std::to_string(n) + ", expected " + std::to_string(members) +
                (members == 1 ? " element in sequence" : " elements in sequence"));
}

bool ContentReader::begin_object(Cursor& cursor) { return begin_array(cursor); }

bool ContentReader::next_key(Cursor& cursor, std::string_view& key, bool& has) {
    const auto& o = cursor.container->object();
    has = cursor.index < o.size();
    if (has) {
        key = o[cursor.index].key;
        // Key and value are found together, which is why colon() has nothing to do here.
        pending_ = &o[cursor.index].value;
        ++cursor.index;
    }
    return true;
}

bool ContentReader::end_enum_object(Cursor& cursor) {
    if (cursor.index < cursor.container->object().size()) return fail("expected value");
    return true;
}

bool ContentReader::read_content(Value& value) {
    value = *pending_;
    pending_ = nullptr;
    return true;
}

bool ContentReader::unexpected(Token token, std::string_view expecting_a, std::string_view expecting_b) {
    // At the end pending_ is null, so this return has to come before found_of dereferences it.
    if (token == Token::eof) return fail("EOF while parsing a value");
    std::string m = "invalid type: " + found_of(*pending_) + ", expected ";
    m += expecting_a;
    m += expecting_b;
    pending_ = nullptr;
    return fail(std::move(m));
}

bool ContentReader::fail(std::string message) {
    if (failed_) return false;
    failed_ = true;
    if (parent_) {
        failure_.error = Error(std::move(message), parent_->position());
        failure_.path = parent_->path();
    } else {
        failure_.error = Error(std::move(message), Position{});
    }
    return false;
}

bool ContentReader::fail_duplicate(std::string_view key) {
    std::string m = "duplicate field `";
    m += key;
    m += '`';
    return fail(std::move(m));
}

}  // namespace qls::json
