// Syntax errors, positions and limits of the tokenizer, through every reader kind.
#include <gtest/gtest.h>

#include <string>

#include "kinds.hpp"
#include "samples.hpp"
#include "support/case_name.hpp"

namespace {

using kinds::Kind;
using qls::json::Value;

struct Case {
    std::string doc;
    std::string error;  // empty: the document is read
    friend void PrintTo(const Case& c, std::ostream* os) { *os << kinds::printable(c.doc); }
};

class Syntax : public ::testing::TestWithParam<Case> {};

// Value takes JSON of any shape, so the outcome depends on the tokenizer and not on a record's
// members. The kinds must agree although the same bytes reach them from a file, one per call, or
// whole in memory.
TEST_P(Syntax, SameMessageAndPositionForEveryKind) {
    const Case& c = GetParam();
    for (Kind k : kinds::all) {
        auto out = kinds::read_as<Value>(k, c.doc);
        if (c.error.empty()) {
            EXPECT_TRUE(out.value.has_value()) << kinds::name(k) << ": " << out.text;
        } else {
            EXPECT_EQ(out.message, c.error) << kinds::name(k) << " reading " << c.doc;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tokenizer, Syntax,
    ::testing::Values(
        Case{"", "EOF while parsing a value at line 1 column 0"},
        Case{"  \n ", "EOF while parsing a value at line 2 column 1"},
        Case{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        Case{"[1,2", "EOF while parsing a list at line 1 column 4"},
        Case{"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        Case{"\"abc", "EOF while parsing a string at line 1 column 4"},
        Case{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        Case{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        Case{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        Case{"nul", "EOF while parsing a value at line 1 column 3"},
        Case{"nulx", "expected ident at line 1 column 4"},
        Case{"tru", "EOF while parsing a value at line 1 column 3"},
        Case{"x", "expected value at line 1 column 1"},
        Case{"[1,]", "trailing comma at line 1 column 4"},
        Case{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        Case{"{1:2}", "key must be a string at line 1 column 2"},
        Case{"{\"a\":1,2:3}", "key must be a string at line 1 column 8"},
        Case{"{\n  \"a\": x\n}", "expected value at line 2 column 8"},
        // strings
        Case{"\"\\x\"", "invalid escape at line 1 column 3"},
        Case{"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        Case{"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        Case{"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        Case{"\"\xc3\x28\"", "invalid unicode code point at line 1 column 3"},
        Case{"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 3"},
        Case{"\"\xe2\x82", "EOF while parsing a string at line 1 column 3"},
        Case{"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
        Case{"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        Case{"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
        Case{"\"\\u12\"", "unexpected end of hex escape at line 1 column 6"},
        Case{"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        Case{"\"\\ud83d\\ude00 \\u00e9 \\/ \\b\\f\\n\\r\\t\"", ""},
        Case{"\"h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80\"", ""},
        // numbers
        Case{"-", "EOF while parsing a value at line 1 column 1"},
        Case{"-a", "invalid number at line 1 column 2"},
        Case{"01", "invalid number at line 1 column 2"},
        Case{"1.", "EOF while parsing a value at line 1 column 2"},
        Case{"1.x", "invalid number at line 1 column 3"},
        Case{"1e", "EOF while parsing a value at line 1 column 2"},
        Case{"1e+x", "invalid number at line 1 column 4"},
        Case{"1e400", "number out of range at line 1 column 5"},
        Case{"[1e-400, -0, 0.5e3, 123456789012345678901234567890, -9223372036854775809]", ""},
        Case{"1e99999999999999", "number out of range at line 1 column 12"},
        Case{"0e99999999999999", ""},
        // the document ends at its value for the tracking kinds, see TrailingBytes
        Case{"{\"a\":[true,false,null,{\"b\":[]}]}", ""}),
    qls::test::name_by(&Case::doc));

TEST(Syntax, TrailingBytesAreIgnoredByTrackingReadersOnly) {
    const std::string doc = "{\"id\":\"1.0\"}\ngarbage here";
    for (Kind k : {Kind::file, Kind::stream}) {
        auto out = kinds::read_as<sample::Sample>(k, doc);
        ASSERT_TRUE(out.value) << kinds::name(k) << ": " << out.text;
        EXPECT_EQ(out.value->id, "1.0");
    }
    auto text = kinds::read_as<sample::Sample>(Kind::text, doc);
    EXPECT_EQ(text.text, "trailing characters at line 2 column 1");
    EXPECT_TRUE(kinds::read_as<sample::Sample>(Kind::text, "{\"id\":\"1.0\"} \r\n\t").value);
}

TEST(Syntax, NestingLimitAppliesToReadValuesOnly) {
    // 127 open arrays are allowed; the 128th fails where it opens.
    std::string ok = std::string(127, '[') + std::string(127, ']');
    std::string deep = std::string(128, '[') + std::string(128, ']');
    for (Kind k : kinds::all) {
        EXPECT_TRUE(kinds::read_as<Value>(k, ok).value) << kinds::name(k);
        auto out = kinds::read_as<Value>(k, deep);
        // The 128 brackets are bytes 1 to 128, so the column equals the depth at which the reader
        // gave up.
        EXPECT_EQ(out.message, "recursion limit exceeded at line 1 column 128") << kinds::name(k);
    }
    // An unknown member is skipped whatever its depth, without recursion.
    std::string skipped = "{\"junk\":" + std::string(100000, '[') + "{\"a\":[null,{}]}" +
                          std::string(100000, ']') + ",\"id\":\"x\"}";
    // junk is no member of Sample, so the limit of 127 levels doesn't apply to it. That id is read
    // afterwards shows that the reader found the matching end of all the brackets.
    for (Kind k : kinds::all) {
        auto out = kinds::read_as<sample::Sample>(k, skipped);
        ASSERT_TRUE(out.value) << kinds::name(k) << ": " << out.text;
        EXPECT_EQ(out.value->id, "x");
    }
}

TEST(Syntax, SkippedValuesMustBeWellFormed) {
    struct Bad {
        std::string junk, error, path;
    };
    // Some errors differ from those of read values: [1,] gives "expected value" here and "trailing
    // comma" there. The columns include the 8 bytes of {"junk": in front, so the bracket at byte 4
    // of [1,] is column 12. The path ends at junk, whatever the depth of the fault.
    const Bad cases[] = {
        {"[1,]", "expected value at line 1 column 12", "junk"},
        {"{\"a\":1,}", "key must be a string at line 1 column 16", "junk"},
        {"[1 2]", "expected `,` or `]` at line 1 column 12", "junk"},
        {"{\"a\" 1}", "expected `:` at line 1 column 14", "junk"},
        {"\"\\q\"", "invalid escape at line 1 column 11", "junk"},
        {"[", "EOF while parsing a list at line 1 column 9", "junk"},
    };
    for (const Bad& b : cases) {
        std::string doc = "{\"junk\":" + b.junk;
        // The lone [ must be the end of the document; with the tail added, the list would go on
        // and the error would be another.
        if (b.junk != "[") doc += ",\"id\":\"x\"}";
        for (Kind k : kinds::all) {
            auto out = kinds::read_as<sample::Sample>(k, doc);
            EXPECT_EQ(out.message, b.error) << kinds::name(k) << " " << doc;
            if (k != Kind::text) {
                EXPECT_EQ(out.path, b.path) << kinds::name(k);
            }
        }
    }
}

TEST(Syntax, StringsAreDecoded) {
    for (Kind k : kinds::all) {
        auto out = kinds::read_as<std::string>(k, "\"a\\\"\\\\\\/\\u0041\\u00e9\\ud83d\\ude00\xe2\x82\xac\"");
        ASSERT_TRUE(out.value) << out.text;
        // The surrogate pair joins into one character of four UTF-8 bytes, f0 9f 98 80, and the
        // escape for 00e9 becomes the two bytes c3 a9. The euro sign is UTF-8 already and passes
        // unchanged.
        EXPECT_EQ(*out.value, "a\"\\/A\xc3\xa9\xf0\x9f\x98\x80\xe2\x82\xac");
    }
}

TEST(Syntax, LongDocumentsCrossTheFileBuffer) {
    // Strings and multi-byte characters straddling the 8192-byte buffer, and line counting
    // across refills.
    std::string doc = "[";
    for (int i = 0; i < 3000; ++i) doc += "\"\xc3\xa9\xe2\x82\xac-" + std::to_string(i) + "\",\n";
    doc += "x]";
    for (Kind k : kinds::all) {
        auto out = kinds::read_as<Value>(k, doc);
        EXPECT_EQ(out.message, "expected value at line 3001 column 1") << kinds::name(k);
    }
    // Swaps the x, second from the end, for an empty string. The list is then valid with 3001
    // elements, and index 2999 is the last numbered one.
    doc.replace(doc.size() - 2, 1, "\"\"");
    for (Kind k : kinds::all) {
        auto out = kinds::read_as<Value>(k, doc);
        ASSERT_TRUE(out.value) << kinds::name(k) << ": " << out.text;
        EXPECT_EQ(out.value->array()[2999].string(), "\xc3\xa9\xe2\x82\xac-2999");
    }
}

// Values placed so that the file reader's first 8192-byte buffer ends where the token has
// its '|' (the mark is taken out). Each value is read in place (text), with a buffer
// boundary at the mark (file) and one byte per refill (stream); each is also skipped as an
// unknown member. Long plain runs on both sides of each escape and control character.
TEST(Syntax, TokensAcrossTheFileBufferBoundary) {
    const std::string b(30, 'b'), c(30, 'c'), d(30, 'd'), e(30, 'e');
    const std::string control = "control character (\\u0000-\\u001F) found while parsing a string";
    struct Case {
        std::string token;
        std::string value;  // the string read, when it is read
        std::string error;  // else the message; " at line 1 column N" is added for `bad`
        char bad = 0;       // the byte that the error is about (its first occurrence)
        // Set for the \xff case alone: reading that string fails as an invalid code point, while
        // skipping it doesn't check for valid UTF-8, so the same token passes there.
        bool skips = false;  // skipping does not check what reading rejects
    };
    const Case cases[] = {
        {"\"" + b + "\\n" + c + "|" + d + "\\t" + e + "\"", b + "\n" + c + d + "\t" + e, "", 0, false},
        {"\"" + b + "\\|n" + c + "\\u00e9" + d + "\"", b + "\n" + c + "\xc3\xa9" + d, "", 0, false},
        {"\"" + b + "\\/" + c + "\\u00|e9" + d + "\\\\" + e + "\"", b + "/" + c + "\xc3\xa9" + d + "\\" + e, "", 0,
         false},
        {"\"" + b + "\xf0\x9f|\x98\x80" + c + "\\\"" + d + "\"", b + "\xf0\x9f\x98\x80" + c + "\"" + d, "", 0, false},
        {"\"" + b + "\\r" + c + "\x01" + d + "|" + e + "\\b" + b + "\"", "", control, '\x01', false},
        {"\"" + b + "\\f" + c + "|" + d + "\\t" + e + "\x1f" + b + "\"", "", control, '\x1f', false},
        {"\"" + b + "\\n" + c + "|" + d + "\xff" + e + "\"", "", "invalid unicode code point", '\xff', true},
        {"\"" + b + "\\n" + c + "|" + d + "\\q" + e + "\"", "", "invalid escape", 'q', false},
        // Indentation, with tabs and carriage returns, across the boundary.
        {"\n" + std::string(24, ' ') + "|" + std::string(24, ' ') + "x", "", "expected value at line 2 column 49", 0,
         false},
        {"\r\n" + std::string(12, ' ') + "\t" + std::string(11, ' ') + "|" + std::string(24, ' ') + "\n  x", "",
         "expected value at line 3 column 3", 0, false},
    };
    for (const Case& k : cases) {
        std::string token = k.token;
        std::size_t mark = token.find('|');
        ASSERT_NE(mark, std::string::npos);
        // Only this copy loses the mark. What stands at offset mark here is at mark + 1 in
        // k.token, which is why the checks on byte 8192 below add 1.
        token.erase(mark, 1);
        // head, its last string padded so that the mark lands at offset 8192, then the token.
        auto padded = [&](std::string head, std::string between, std::string tail) {
            // The padding is what the head, the separator and the token's part before the mark
            // leave of 8192 bytes. For the first case in the list, mark is 1 + 30 + 2 + 30 = 63
            // and head and separator take 2 bytes each, so 8125 letters a are added: 2 + 8125 + 2
            // + 63 = 8192.
            std::string doc = head + std::string(8192 - head.size() - between.size() - mark, 'a') + between;
            return doc + token + tail;
        };
        auto expected = [&](const std::string& doc) {
            if (k.bad == 0) return k.error;
            // The column depends on where the token starts, so it is worked out from the document;
            // find counts from 0 and columns from 1. The white space cases need none of this, as a
            // line break stands before their error.
            return k.error + " at line 1 column " + std::to_string(doc.find(k.bad) + 1);
        };
        std::string list = padded("[\"", "\",", "]");
        std::string skip_doc = padded("{\"id\":\"", "\",\"junk\":", "}");
        ASSERT_EQ(list[8192], k.token[mark + 1]);
        ASSERT_EQ(skip_doc[8192], k.token[mark + 1]);
        for (Kind kind : kinds::all) {
            auto read = kinds::read_as<Value>(kind, list);
            if (k.error.empty()) {
                ASSERT_TRUE(read.value) << kinds::name(kind) << ": " << read.text << " in " << k.token;
                // Element 0 is the padding string, element 1 the token.
                EXPECT_EQ(read.value->array()[1].string(), k.value) << kinds::name(kind) << " " << k.token;
            } else {
                EXPECT_EQ(read.message, expected(list)) << kinds::name(kind) << " " << k.token;
            }
            auto skipped = kinds::read_as<sample::Sample>(kind, skip_doc);
            if (k.error.empty() || k.skips) {
                EXPECT_TRUE(skipped.value) << kinds::name(kind) << ": " << skipped.text << " in " << k.token;
            } else {
                EXPECT_EQ(skipped.message, expected(skip_doc)) << kinds::name(kind) << " skipping " << k.token;
            }
        }
    }
}

// A stream that hands out its text and then fails.
class FailingStream : public qls::json::ByteStream {
public:
    explicit FailingStream(std::string_view text) : text_(text) {}
    // Ignores the size offered and writes one byte per call, so the caller must have room for at
    // least one. The text isn't copied and has to outlive the stream.
    qls::expected<std::size_t, qls::AnyError> read(char* buf, std::size_t) override {
        if (pos_ < text_.size()) {
            buf[0] = text_[pos_++];
            return std::size_t{1};
        }
        return qls::unexpected(qls::AnyError::from_errno(EIO));
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

TEST(Syntax, SourceFailuresAreOfTheIoKind) {
    // The source fails inside a string, inside a list and after a number. 123 is complete, yet the
    // reader has to ask for another byte to know that no digit follows, so it meets the failure
    // too. None of them may look like an early end of the document.
    for (std::string_view doc : {"{\"id\":\"a", "[1, 2", "123"}) {
        FailingStream s(doc);
        auto r = qls::json::from_stream<Value>(s);
        ASSERT_FALSE(r) << doc;
        EXPECT_TRUE(r.error().is_io()) << doc;
        EXPECT_EQ(r.error().error().text(), "Input/output error (os error 5)");
        qls::AnyError boxed = qls::json::to_any_error(r.error());
        // Boxing keeps the kind apart: io here, json for an error that came from the document
        // itself.
        EXPECT_EQ(boxed.kind(), qls::ErrorKind::io);
    }
    // A file descriptor that cannot be read.
    auto r = qls::json::from_file<Value>(-1);
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().is_io());
    // Checked before the next line dereferences it. Reading descriptor -1 fails with EBADF, which
    // is classed as other.
    ASSERT_TRUE(r.error().error().io_error());
    EXPECT_EQ(r.error().error().io_error()->io_kind(), qls::IoKind::other);
}

}  // namespace
