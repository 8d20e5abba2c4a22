// Records: members, presence, the array form, enumerations, flattened members, untagged
// alternatives, maps and lists, with their texts, positions and paths in every reader kind.
#include <gtest/gtest.h>

#include <string>

#include "kinds.hpp"
#include "samples.hpp"
#include "support/case_name.hpp"

namespace {

using kinds::Kind;
using sample::Sample;

// One row of a failure table. The path is "." when the error belongs to the record at the root,
// and only the file and stream readers are held to it.
struct Expect {
    std::string doc;
    std::string message;  // the JSON error text
    std::string path;     // path text of the tracking kinds
    // GoogleTest finds this by argument-dependent lookup and prints a failing parameter through
    // it. The form is cut at 48 bytes, and spaces and control characters show as underscores, so a
    // document with line breaks stays on one line.
    friend void PrintTo(const Expect& e, std::ostream* os) { *os << kinds::printable(e.doc); }
};

// Reads the document through the three reader kinds and wants the same message from each. The
// ASSERT inside returns from this helper alone: the remaining kinds are skipped for that document,
// but the calling test goes on with its next line.
template <class T>
void expect_failure(const Expect& e) {
    for (Kind k : kinds::all) {
        auto out = kinds::read_as<T>(k, e.doc);
        ASSERT_FALSE(out.value) << kinds::name(k) << " accepted " << e.doc;
        EXPECT_EQ(out.message, e.message) << kinds::name(k) << " " << e.doc;
        // The text reader tracks no path: read_as leaves its path empty and sets its text to the
        // bare message, so comparing either with a path would fail.
        if (k != Kind::text) {
            EXPECT_EQ(out.path, e.path) << kinds::name(k) << " " << e.doc;
            // A root error prints without a prefix, any other as path, colon, message: "pack" and
            // "missing field ..." give "pack: missing field ...".
            std::string whole = e.path == "." ? e.message : e.path + ": " + e.message;
            EXPECT_EQ(out.text, whole) << kinds::name(k);
        }
    }
}

// Reads the document through the three kinds, wants equal values and returns the first. T needs
// operator== for the comparison and a default constructor for the failure return.
template <class T>
T expect_read(const std::string& doc) {
    std::optional<T> first;
    for (Kind k : kinds::all) {
        auto out = kinds::read_as<T>(k, doc);
        EXPECT_TRUE(out.value) << kinds::name(k) << ": " << out.text;
        // ASSERT macros need a function returning void, so a failed read is recorded by the EXPECT
        // above and an empty value is handed back. The caller's later checks then run on that
        // empty value and may fail as well.
        if (!out.value) return T{};
        if (first) {
            EXPECT_TRUE(*first == *out.value) << kinds::name(k);
        } else {
            // The file reader comes first in kinds::all, so its value is the one the stream and
            // text values are compared with.
            first = out.value;
        }
    }
    return *first;
}

class SampleErrors : public ::testing::TestWithParam<Expect> {};
TEST_P(SampleErrors, MessageAndPath) { expect_failure<Sample>(GetParam()); }

// A column counts the bytes taken on the current line: 0 for an empty document, and a line break
// starts again. A wrong scalar is reported at its last byte, so {"id":5} gives 7. A wrong map or
// list is reported before its opening bracket, so {"id":{}} gives 6, the colon. For numbers,
// 4294967296 is one past the u32 maximum and is an invalid value, while 18446744073709551616 no
// longer fits 64 bits, is taken as floating point and so is an invalid type.
INSTANTIATE_TEST_SUITE_P(
    Record, SampleErrors,
    ::testing::Values(
        // record level: the record's own path and the end of the repeated key or the record
        Expect{"", "EOF while parsing a value at line 1 column 0", "."},
        Expect{"{\"id\":\"a\",\"id\":\"b\"}", "duplicate field `id` at line 1 column 14", "."},
        // a repeated key: its end, never past the white space after it, on any line
        Expect{"{\"id\":\"a\",\"id\" :\"b\"}", "duplicate field `id` at line 1 column 14", "."},
        Expect{"{\"id\":\"a\",\"id\"  :\"b\"}", "duplicate field `id` at line 1 column 14", "."},
        Expect{"{\"id\":\"a\",\n\"id\"\n:\"b\"}", "duplicate field `id` at line 2 column 4", "."},
        Expect{"{\"id\":\"a\",\r\n  \"id\"\t\r\n\t:\"b\"}", "duplicate field `id` at line 2 column 6", "."},
        Expect{"{\"id\":\"a\",\"pack\":{\"id\":\"p\",\n \"id\" \n :\"q\"}}", "duplicate field `id` at line 2 column 5",
               "pack"},
        Expect{"{\"channel\":\"release\"}", "missing field `id` at line 1 column 21", "."},
        Expect{"{\"ID\":\"a\"}", "missing field `id` at line 1 column 10", "."},
        Expect{"5", "invalid type: integer `5`, expected struct Sample at line 1 column 1", "."},
        Expect{"null", "invalid type: null, expected struct Sample at line 1 column 4", "."},
        Expect{"\"x\\n\"", "invalid type: string \"x\\n\", expected struct Sample at line 1 column 5", "."},
        // members
        Expect{"{\"id\":5}", "invalid type: integer `5`, expected a string at line 1 column 7", "id"},
        Expect{"{\"id\":null}", "invalid type: null, expected a string at line 1 column 10", "id"},
        Expect{"{\"id\":{}}", "invalid type: map, expected a string at line 1 column 6", "id"},
        Expect{"{\"id\":\"a\",\"args\":null}", "invalid type: null, expected a sequence at line 1 column 21", "args"},
        Expect{"{\"id\":\"a\",\"downloads\":null}", "invalid type: null, expected a map at line 1 column 26", "downloads"},
        Expect{"{\"id\":\"a\",\"enabled\":null}", "invalid type: null, expected a boolean at line 1 column 24", "enabled"},
        Expect{"{\"id\":\"a\",\"downloads\":{\"client\":{\"url\":5}}}",
               "invalid type: integer `5`, expected a string at line 1 column 40", "downloads.client.url"},
        Expect{"{\"id\":\"a\",\"downloads\":{\"client\":null}}",
               "invalid type: null, expected struct Download at line 1 column 36", "downloads.client"},
        // u32 bounds
        Expect{"{\"id\":\"a\",\"level\":-1}", "invalid value: integer `-1`, expected u32 at line 1 column 20", "level"},
        Expect{"{\"id\":\"a\",\"level\":4294967296}",
               "invalid value: integer `4294967296`, expected u32 at line 1 column 28", "level"},
        Expect{"{\"id\":\"a\",\"level\":1.0}", "invalid type: floating point `1.0`, expected u32 at line 1 column 21", "level"},
        Expect{"{\"id\":\"a\",\"level\":1e400}", "number out of range at line 1 column 23", "level"},
        Expect{"{\"id\":\"a\",\"level\":\"12\"}", "invalid type: string \"12\", expected u32 at line 1 column 22", "level"},
        Expect{"{\"id\":\"a\",\"level\":18446744073709551616}",
               "invalid type: floating point `1.8446744073709552e19`, expected u32 at line 1 column 38", "level"},
        Expect{"{\"id\":\"a\",\"level\":-9223372036854775809}",
               "invalid type: floating point `-9.223372036854776e18`, expected u32 at line 1 column 38", "level"},
        // enumerations
        Expect{"{\"id\":\"a\",\"channel\":\"beta\"}",
               "unknown variant `beta`, expected one of `release`, `snapshot`, `old_beta`, `old_alpha` at line 1 column 26",
               "channel"},
        Expect{"{\"id\":\"a\",\"channel\":5}", "expected value at line 1 column 21", "channel"},
        Expect{"{\"id\":\"a\",\"channel\":[]}", "expected value at line 1 column 21", "channel"},
        Expect{"{\"id\":\"a\",\"channel\":{\"release\":1}}",
               "invalid type: integer `1`, expected unit at line 1 column 32", "channel.release"},
        Expect{"{\"id\":\"a\",\"channel\":{}}", "expected value at line 1 column 22", "channel"},
        Expect{"{\"id\":\"a\",\"channel\":{\"release\":null,\"x\":null}}", "expected value at line 1 column 35", "channel"},
        Expect{"{\"id\":\"a\",\"channel\":{\"beta\":null}}",
               "unknown variant `beta`, expected one of `release`, `snapshot`, `old_beta`, `old_alpha` at line 1 column 27",
               "channel"},
        Expect{"{\"id\":\"a\",\"channel\":{5:null}}", "key must be a string at line 1 column 22", "channel"},
        // untagged alternatives: the element's own path, the single errors hidden
        Expect{"{\"id\":\"a\",\"args\":[\"x\",5]}",
               "data did not match any variant of untagged enum Argument at line 1 column 23", "args[1]"},
        Expect{"{\"id\":\"a\",\"args\":[{\"rules\":[]}]}",
               "data did not match any variant of untagged enum Argument at line 1 column 30", "args[0]"},
        Expect{"{\"id\":\"a\",\"args\":[{\"value\":[\"a\"],\"rules\":[\"maybe\"]}]}",
               "data did not match any variant of untagged enum Argument at line 1 column 51", "args[0]"},
        Expect{"{\"id\":\"a\",\"args\":[{\"value\":[\"a\"],\"value\":[]}]}",
               "data did not match any variant of untagged enum Argument at line 1 column 44", "args[0]"},
        Expect{"{\"id\":\"a\",\"args\":[[[\"a\"],null,1]]}",
               "data did not match any variant of untagged enum Argument at line 1 column 32", "args[0]"},
        // a syntax error inside a buffered value keeps its own text and path
        Expect{"{\"id\":\"a\",\"args\":[{\"value\":[\"a\" \"b\"]}]}", "expected `,` or `]` at line 1 column 33",
               "args[0].value[1]"},
        // flattened members: own members first, then the included record at the record's path
        Expect{"{\"id\":\"a\",\"pack\":{\"id\":\"p\"}}", "missing field `url` at line 1 column 27", "pack"},
        Expect{"{\"id\":\"a\",\"pack\":{\"url\":\"u\",\"size\":\"x\"}}", "missing field `id` at line 1 column 39", "pack"},
        Expect{"{\"id\":\"a\",\"pack\":{\"id\":\"p\",\"url\":\"u\",\"size\":4294967296}}",
               "invalid value: integer `4294967296`, expected u32 at line 1 column 55", "pack"},
        Expect{"{\"id\":\"a\",\"pack\":{\"id\":\"p\",\"url\":\"u\",\"url\":\"v\"}}",
               "duplicate field `url` at line 1 column 47", "pack"},
        Expect{"{\"id\":\"a\",\"pack\":{\"id\":\"p\",\"id\":\"q\"}}", "duplicate field `id` at line 1 column 31", "pack"},
        Expect{"{\"id\":\"a\",\"pack\":{\"id\":\"p\",\"path\":5,\"url\":\"u\"}}",
               "invalid type: integer `5`, expected path string at line 1 column 35", "pack.path"},
        Expect{"{\"id\":\"a\",\"pack\":[\"p\"]}", "invalid type: sequence, expected struct Pack at line 1 column 17", "pack"},
        Expect{"{\"id\":\"a\",\"pack\":{\"id\":\"p\",\"url\":\"u\",\"sha1\":\"abc\"}}",
               "invalid bytes string (40 hex characters) at line 1 column 50", "pack"}),
    qls::test::name_by(&Expect::doc));

// A record may also be written as an array, its members taken by position. Too few elements give
// an invalid length and too many give trailing characters at the first extra one, here the 1 in
// column 11.
TEST(Record, ArrayFormLengths) {
    using sample::JavaVersion;
    expect_failure<JavaVersion>({"[]", "invalid length 0, expected struct JavaVersion with 2 elements at line 1 column 2", "."});
    expect_failure<JavaVersion>(
        {"[null]", "invalid length 1, expected struct JavaVersion with 2 elements at line 1 column 6", "."});
    expect_failure<JavaVersion>({"[null, 8, 1]", "trailing characters at line 1 column 11", "."});
    expect_failure<JavaVersion>({"[null, 8,]", "trailing comma at line 1 column 10", "."});
    // In the array form the path names the element's index, not the member's key: [1] stands for
    // majorVersion.
    expect_failure<JavaVersion>(
        {"[null, \"8\"]", "invalid type: string \"8\", expected u32 at line 1 column 10", "[1]"});
    EXPECT_EQ(expect_read<JavaVersion>("[null, 8]"), (JavaVersion{std::nullopt, 8}));
    EXPECT_EQ(expect_read<JavaVersion>("{\"majorVersion\":17}"), (JavaVersion{std::nullopt, 17}));
    expect_failure<JavaVersion>({"{\"component\":\"gamma\"}", "missing field `majorVersion` at line 1 column 21", "."});

    // The first member without a default names the length; defaulted ones are filled in.
    expect_failure<Sample>({"[\"a\"]", "invalid length 1, expected struct Sample with 7 elements at line 1 column 5", "."});
    // Three elements are given, yet the length named is 5: the members at index 3 and 4 (args and
    // downloads) have defaults and are passed over, and the one at index 5 (pack) has none. So a
    // member that may be left out of an object must still hold its place in an array, if only with
    // null.
    expect_failure<Sample>(
        {"[\"a\", null, null]", "invalid length 5, expected struct Sample with 7 elements at line 1 column 17", "."});
    // Six elements are enough for seven members because the last, enabled, has a default. This
    // also pins the declared order of the members: moving one in the record changes what each
    // position means.
    Sample s = expect_read<Sample>("[\"a\", \"snapshot\", 7, [], {}, null]");
    EXPECT_EQ(s.id, "a");
    EXPECT_EQ(s.channel, sample::Channel::snapshot);
    EXPECT_EQ(s.level, 7u);
    EXPECT_FALSE(s.enabled);
    expect_failure<Sample>({"[\"a\", null, null, [], {}, null, true, 1]", "trailing characters at line 1 column 39", "."});
}

TEST(Record, PresenceAndDefaults) {
    Sample expected;
    expected.id = "1.0";
    Sample s = expect_read<Sample>("{\"id\":\"1.0\"}");
    EXPECT_EQ(s, expected);
    // For level, channel and pack, null reads the same as an absent key, unlike args, downloads
    // and enabled, whose null is refused in the table above. The unknown key more is skipped with
    // everything nested in it.
    s = expect_read<Sample>("{\"id\":\"1.0\",\"level\":null,\"channel\":null,\"pack\":null,\"more\":{\"x\":[1,{}]}}");
    EXPECT_EQ(s, expected);
    // 4294967295 is the largest u32 and must still pass. The keys stand out of declared order, and
    // the enumeration is written as a map of one key with a null value, the other accepted form of
    // a variant.
    s = expect_read<Sample>("{\"level\":4294967295,\"id\":\"x\",\"enabled\":true,\"channel\":{\"old_alpha\":null}}");
    EXPECT_EQ(s.level, 4294967295u);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.channel, sample::Channel::old_alpha);
    // A repeated map key keeps its last value.
    s = expect_read<Sample>("{\"id\":\"x\",\"downloads\":{\"client\":{\"url\":\"a\"},\"client\":{\"url\":\"b\",\"size\":3}}}");
    // Stops the test unless the map holds one entry, before at() looks the key up.
    ASSERT_EQ(s.downloads.size(), 1u);
    EXPECT_EQ(s.downloads.at("client"), (sample::Download{"b", 3, std::nullopt}));
    // Keys are decoded before they are matched.
    EXPECT_EQ(expect_read<Sample>("{\"\\u0069d\":\"x\"}").id, "x");
}

TEST(Record, FlattenedAndAlternatives) {
    // Keys of the included download (url, size, sha1) are mixed with the pack's own (id, path) and
    // an unknown one, so the order of keys must not matter. The four arguments are a plain string,
    // a full object, an object without rules, and the array form of the same record, [["d"],null].
    Sample s = expect_read<Sample>(
        "{\"id\":\"x\",\"pack\":{\"junk\":[[[]]],\"url\":\"u\",\"path\":\"a/b.jar\",\"size\":null,\"id\":\"p\","
        "\"sha1\":\"0123456789ABCDEFabcdef0123456789abcdef01\"},"
        "\"args\":[\"--a\",{\"value\":[\"b\",\"c\"],\"rules\":[\"allow\",{\"disallow\":null}]},{\"value\":[]},[[\"d\"],null]]}");
    ASSERT_TRUE(s.pack);
    EXPECT_EQ(s.pack->id, "p");
    EXPECT_EQ(s.pack->path, std::filesystem::path("a/b.jar"));
    EXPECT_EQ(s.pack->download.url, "u");
    EXPECT_FALSE(s.pack->download.size);
    // The digest is read in either case and written in lower case, so the expected text differs
    // from the input.
    EXPECT_EQ(qls::json::sha1_hex(*s.pack->download.sha1), "0123456789abcdefabcdef0123456789abcdef01");
    ASSERT_EQ(s.args.size(), 4u);
    EXPECT_EQ(std::get<std::string>(s.args[0]), "--a");
    // std::get throws when another alternative was chosen, so this also checks which one the
    // reader settled on.
    const auto& c = std::get<sample::Conditional>(s.args[1]);
    EXPECT_EQ(c.value, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(c.rules, (std::vector<sample::Action>{sample::Action::allow, sample::Action::disallow}));
    // Absent rules stay empty as an optional, which is not the same as a present but empty list.
    EXPECT_FALSE(std::get<sample::Conditional>(s.args[2]).rules);
    EXPECT_EQ(std::get<sample::Conditional>(s.args[3]).value, (std::vector<std::string>{"d"}));
}

TEST(Record, NestingInReadValues) {
    // The document and the list hold two levels; 126 more in an element make 128.
    auto doc = [](int depth) {
        // The text before the nested brackets is 18 bytes long, so the bracket at inner depth d
        // stands in column 18 + d.
        return "{\"id\":\"a\",\"args\":[" + std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']') + "]}";
    };
    // The 126th inner bracket is in column 18 + 126 = 144 and opens level 128, which is refused as
    // soon as it is met. The syntax error keeps its full path, unlike a failed match, which stops
    // at the element.
    expect_failure<Sample>({doc(126), "recursion limit exceeded at line 1 column 144",
                            "args[0]" + std::string([] {
                                std::string p;
                                // The first inner bracket is args[0] itself, so the 126th lies 125
                                // steps below it.
                                for (int i = 0; i < 125; ++i) p += "[0]";
                                return p;
                            }())});
    // One level less stays within the limit, so the whole element is read and then matches no
    // alternative. The column is the element's end: 18 + 2 * 125 = 268.
    expect_failure<Sample>({doc(125), "data did not match any variant of untagged enum Argument at line 1 column 268", "args[0]"});
}

// Enumerations name their values in every list length.
enum class One { only };
enum class Three { a, b, c };

}  // namespace

// A specialisation cannot be declared inside the unnamed namespace, which does not enclose
// qls::json, so that namespace is closed here and opened again below. It must also stand before
// the first read of the type. The text name is free of the enumerator's: log4j2-xml stands for
// One::only.
template <>
struct qls::json::Enumeration<One> {
    static constexpr std::array<std::string_view, 1> names = {"log4j2-xml"};
};
template <>
struct qls::json::Enumeration<Three> {
    // The names follow the order of the enumerators. Position is all that ties a name to its
    // value, so a new enumerator needs its name at the same place.
    static constexpr std::array<std::string_view, 3> names = {"a", "b", "c"};
};

namespace {

// The wording changes with the number of names: one stands alone, two are joined by "or", three or
// more follow "one of". Matching is by exact case, so "Allow" is unknown.
TEST(Record, UnknownVariantLists) {
    expect_failure<One>({"\"xml\"", "unknown variant `xml`, expected `log4j2-xml` at line 1 column 5", "."});
    expect_failure<sample::Action>(
        {"\"Allow\"", "unknown variant `Allow`, expected `allow` or `disallow` at line 1 column 7", "."});
    expect_failure<Three>({"\"d\"", "unknown variant `d`, expected one of `a`, `b`, `c` at line 1 column 3", "."});
    expect_failure<Three>({"null", "expected value at line 1 column 1", "."});
    // Null is refused for a bare enumeration but is a value for an optional one. The outcome then
    // holds an engaged outer optional around an empty inner one, so a successful read of null is
    // not mistaken for a failed read.
    EXPECT_EQ(expect_read<std::optional<Three>>("null"), std::nullopt);
    EXPECT_EQ(expect_read<One>("{ \"log4j2-xml\" : null }"), One::only);
}

struct Library {
    std::string name;
    std::optional<std::unordered_map<std::string, std::string>> natives;
    bool operator==(const Library&) const = default;
};
struct Doc {
    std::vector<Library> libraries;
    bool operator==(const Doc&) const = default;
};

}  // namespace

// Ties each key to a member. A missing required key is an error at the end of its object; an
// optional one may be absent. This has to precede any read of Doc, whose list holds this type.
template <>
struct qls::json::Record<Library> {
    static constexpr std::string_view name = "Library";
    static constexpr auto members =
        std::make_tuple(json::required("name", &Library::name), json::optional("natives", &Library::natives));
};
template <>
struct qls::json::Record<Doc> {
    static constexpr std::string_view name = "Doc";
    static constexpr auto members = std::make_tuple(json::defaulted("libraries", &Doc::libraries));
};

namespace {

TEST(Record, PathTexts) {
    // The path runs through a list index and then a map key: element 3 is the fourth library, and
    // windows is a key of the data, not a declared member.
    expect_failure<Doc>({"{\"libraries\":[{\"name\":\"a\"},{\"name\":\"b\"},{\"name\":\"c\"},"
                         "{\"name\":\"d\",\"natives\":{\"linux\":\"x\",\"windows\":5}}]}",
                         "invalid type: integer `5`, expected a string at line 1 column 99",
                         "libraries[3].natives.windows"});
    expect_failure<Doc>({"{\"libraries\":[{\"name\":\"a\"},{}]}", "missing field `name` at line 1 column 29", "libraries[1]"});
    // With a list at the root the path starts with the index, with no dot or name before it.
    expect_failure<std::vector<sample::Download>>(
        {"[{\"url\":\"a\"},{\"url\":\"b\"},{}]", "missing field `url` at line 1 column 27", "[2]"});
    // A JsonPathError names the path, or stands alone for a blank path.
    qls::json::JsonPathError e(qls::json::Path({qls::json::Segment::of_key("type"), qls::json::Segment::of_variant("release")}),
                               qls::json::Error("m", {1, 2}));
    EXPECT_EQ(e.text(), "type.release: m at line 1 column 2");
    // An error with an empty position prints no line or column. The unknown segment shows as "?"
    // when the path is asked for, but is left out of the combined text.
    qls::json::JsonPathError unknown(qls::json::Path({qls::json::Segment::of_unknown()}), qls::json::Error("m", {}));
    EXPECT_EQ(unknown.text(), "m");
    EXPECT_EQ(unknown.path().text(), "?");
    // After boxing, text() gives the message without the path and display() gives it with the
    // path, so a caller that wants the location must use display().
    qls::AnyError boxed = qls::json::to_any_error(e);
    EXPECT_EQ(boxed.kind(), qls::ErrorKind::json);
    EXPECT_EQ(boxed.text(), "m at line 1 column 2");
    EXPECT_EQ(boxed.display(), "type.release: m at line 1 column 2");
}

// from_content reads a record out of a value already parsed. No source position is left by then,
// so these messages end without a line and column.
TEST(Record, ContentReadsTheSameDeclarations) {
    auto value = qls::json::from_text<qls::json::Value>("[\"u\", null, null, 1]");
    ASSERT_TRUE(value);
    // Four elements for a record of three are counted and refused with a length message, where the
    // text readers would stop at the extra element with trailing characters.
    auto r = qls::json::from_content<sample::Download>(*value);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "invalid length 4, expected 3 elements in sequence");
    value = qls::json::from_text<qls::json::Value>("{\"url\":\"u\",\"size\":-5}");
    // The parsed value keeps -5 as an integer; the range is checked only when it is read as a u32.
    r = qls::json::from_content<sample::Download>(*value);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "invalid value: integer `-5`, expected u32");
    value = qls::json::from_text<qls::json::Value>("[\"u\", 5, null]");
    EXPECT_EQ(*qls::json::from_content<sample::Download>(*value), (sample::Download{"u", 5, std::nullopt}));
}

}  // namespace

namespace {

// Hands out its text in the given pieces.
class PiecesStream : public qls::json::ByteStream {
public:
    // The caller chooses where each read ends, which the one-byte stream in read_as cannot do.
    explicit PiecesStream(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
    // Each call gives out one whole piece. A result of 0 means the end of the data, so an empty
    // piece in the middle would end the document early.
    qls::expected<std::size_t, qls::AnyError> read(char* buf, std::size_t n) override {
        if (next_ == pieces_.size()) return std::size_t{0};
        const std::string& p = pieces_[next_++];
        // A piece is never split over two calls, so one larger than the reader's buffer ends the
        // program rather than being written past the buffer's end.
        if (p.size() > n) std::abort();
        std::copy(p.begin(), p.end(), buf);
        return p.size();
    }

private:
    std::vector<std::string> pieces_;
    std::size_t next_ = 0;
};

TEST(Record, KeysSurviveARefillBeforeTheirMessage) {
    // The repeated key ends its piece; the white space after it, in the next piece, which
    // would overwrite the buffer where the key stood, is not looked at.
    PiecesStream s({"{\"id\":\"a\",\"id\"", std::string(14, ' ') + ":\"b\"}"});
    // Ten bytes up to the comma and four for the key make a first piece of 14 bytes, and the
    // second opens with 14 spaces, enough to cover all of the first. The name in the message must
    // therefore not depend on bytes that a refill replaces.
    auto r = qls::json::from_stream<Sample>(s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "duplicate field `id` at line 1 column 14");
}

}  // namespace

namespace {

// A record with a check of its own, run after its members are read.
struct Range {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    bool operator==(const Range&) const = default;
};

}  // namespace

// The order low, high is also the order of the array form, so [1, 2] sets low to 1 and high to 2.
template <>
struct qls::json::Record<Range> {
    static constexpr std::string_view name = "Range";
    static constexpr auto members =
        std::make_tuple(json::required("low", &Range::low), json::required("high", &Range::high));
    // An empty string means the record is accepted; any other text becomes the error message,
    // placed at the record's end. Equal bounds pass.
    static std::string check(const Range& r) { return r.low <= r.high ? std::string() : "low above high"; }
};

namespace {

TEST(Record, OwnChecksRunLast) {
    EXPECT_EQ(expect_read<Range>("[1, 2]"), (Range{1, 2}));
    expect_failure<Range>({"{\"low\":3,\"high\":2}", "low above high at line 1 column 18", "."});
    // With high left at its initial 0, the check would report low above high, since 3 > 0. The
    // missing field is reported instead, which shows that the check does not run on an incomplete
    // record.
    expect_failure<Range>({"{\"low\":3}", "missing field `high` at line 1 column 9", "."});
}

}  // namespace
