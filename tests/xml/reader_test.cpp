/*
 * Runs the pull reader over small documents and compares what it gives with plain lists of
 * strings. A document goes in whole through `tokens_of()`, or piece by piece through `feed()` and
 * `finish()`. Either way `drain()` calls `next()` until there is no further token, and
 * `describe()` turns each token into one line of text. The tests cover token kinds, input cut at
 * any byte, the text and pending-limit options, error offsets and going on after an error. Offsets
 * count from the start of the stream, not from the latest piece.
 */
#include "xml/reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qls::xml {
namespace {

// Gives kind, then `prefix:local`, then `=value`, leaving out parts that are empty: an attribute
// `a:b` with the value `&amp;` becomes "attr a:b=&amp;", and a bare '>' becomes "open". An empty
// value and no value therefore look the same.
std::string describe(const Token& t) {
    // Indexed by the numeric value of the token's kind, so the order has to follow the enum; a
    // kind added in the middle shifts every later name.
    static const char* names[] = {"start", "attr", "open", "empty", "close", "text",
                                  "cdata", "comment", "decl", "pi", "doctype"};
    std::string s = names[static_cast<int>(t.kind)];
    if (!t.prefix.empty() || !t.local.empty()) {
        s += ' ';
        if (!t.prefix.empty()) s += std::string(t.prefix) + ":";
        s += t.local;
    }
    if (!t.value.empty()) s += "=" + std::string(t.value);
    return s;
}

// Every token until the reader stops, then one entry for why it stopped.
std::vector<std::string> drain(Reader& r) {
    std::vector<std::string> out;
    while (true) {
        // A reader that merely needs more input adds no entry, so a list without "end" or "error"
        // at its tail means it is waiting.
        Next n = r.next();
        if (n.status == Status::token) {
            out.push_back(describe(n.token));
            continue;
        }
        if (n.status == Status::error)
            out.push_back("error " + std::string(error_text(n.error.kind)) + " at " +
                          std::to_string(n.error.offset));
        if (n.status == Status::end) out.push_back("end");
        return out;
    }
}

std::vector<std::string> tokens_of(std::string_view doc) {
    Reader r = Reader::over(doc);
    return drain(r);
}

// The quoted `]>` inside the entity must not end the doctype, the `<raw>` in the CDATA section
// must not start a tag, and `&amp;` has to come out undecoded.
const std::string kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE metadata [<!ENTITY a \"]>\">]>"
    "<!-- generated --><metadata modelVersion='1.1.0'>"
    "<groupId>net.minecraftforge</groupId><?pi data?>"
    "<versioning><versions><version>1.20.1-47.4.9</version><v:x a:b=\"&amp;\"/></versions>"
    "<![CDATA[<raw> & text]]></versioning></metadata>\n";

TEST(XmlReader, TokenizesEveryKindWithoutDecoding) {
    const std::vector<std::string> want = {
        "decl xml=xml version=\"1.0\" encoding=\"UTF-8\"",
        "text=\n",
        "doctype=DOCTYPE metadata [<!ENTITY a \"]>\">]",
        "comment= generated ",
        "start metadata",
        "attr modelVersion=1.1.0",
        "open",
        "start groupId",
        "open",
        "text=net.minecraftforge",
        "close groupId",
        "pi pi=pi data",
        "start versioning",
        "open",
        "start versions",
        "open",
        "start version",
        "open",
        "text=1.20.1-47.4.9",
        "close version",
        "start v:x",
        "attr a:b=&amp;",
        "empty",
        "close versions",
        "cdata=<raw> & text",
        "close versioning",
        "close metadata",
        "text=\n",
        "end",
    };
    EXPECT_EQ(tokens_of(kDocument), want);
}

TEST(XmlReader, AnySplitOfTheStreamGivesTheSameTokens) {
    const std::vector<std::string> whole = tokens_of(kDocument);
    for (std::size_t cut = 0; cut <= kDocument.size(); ++cut) {
        Reader r;
        std::vector<std::string> joined;
        // The first part is drained before the second is fed, so the reader has to stop inside
        // whatever token the cut hits and resume there. An error here would mean it took "not
        // complete yet" for "malformed".
        r.feed(std::string_view(kDocument).substr(0, cut));
        for (auto& t : drain(r)) {
            ASSERT_EQ(t.rfind("error", 0), std::string::npos) << "cut " << cut << ": " << t;
            joined.push_back(t);
        }
        r.feed(std::string_view(kDocument).substr(cut));
        // Needed for the last newline: no '<' follows it, so only the end of input releases that
        // text and brings the "end" entry.
        r.finish();
        for (auto& t : drain(r)) joined.push_back(t);
        // A text run cut in two comes as two pieces; everything else is identical.
        std::vector<std::string> merged;
        for (auto& t : joined) {
            if (!merged.empty() && merged.back().rfind("text=", 0) == 0 && t.rfind("text=", 0) == 0)
                merged.back() += t.substr(5);
            else
                merged.push_back(t);
        }
        EXPECT_EQ(merged, whole) << "cut at " << cut;
    }
}

TEST(XmlReader, TextWaitsForMarkupUnlessEachPieceEndsIt) {
    Reader waiting;
    waiting.feed("<a>one ");
    // "one " is held back because more text could follow; the next piece completes it as the
    // single token "one two".
    EXPECT_EQ(drain(waiting), (std::vector<std::string>{"start a", "open"}));
    waiting.feed("two</a>");
    EXPECT_EQ(drain(waiting), (std::vector<std::string>{"text=one two", "close a"}));

    Reader lines(Options{.feed_ends_text = true});
    lines.feed("<a>one\n");
    EXPECT_EQ(drain(lines), (std::vector<std::string>{"start a", "open", "text=one\n"}));
    lines.feed("two</a>\n");
    EXPECT_EQ(drain(lines), (std::vector<std::string>{"text=two", "close a", "text=\n"}));
}

// The offset is that of the construct at fault, not of the byte that revealed it: in `<a b='x<y'>`
// the '<' stands at 7, but the error points to the attribute at 3. For `<a b='1'` it is 8, since
// everything before the end was already handed out as tokens.
TEST(XmlReader, SyntaxErrorsAndWhereTheyAre) {
    struct Case {
        std::string doc;
        std::string last;
    };
    const Case cases[] = {
        {"ab<<c", "error malformed markup at 2"},
        {"< a>", "error malformed markup at 0"},
        {"<a b>", "error malformed markup at 3"},
        {"<a b=c>", "error malformed markup at 3"},
        {"<a b='x<y'>", "error malformed markup at 3"},
        {"<a x='1'y='2'>", "error malformed markup at 8"},
        {"<a:>", "error malformed markup at 0"},
        {"<a:b:c>", "error malformed markup at 0"},
        {"</a x>", "error malformed markup at 0"},
        {"<!foo>", "error malformed markup at 0"},
        {"<a/ >", "error malformed markup at 2"},
        {"<a", "error the input ended inside markup at 0"},
        {"<a b='1'", "error the input ended inside markup at 8"},
        {"<![CDATA[open", "error the input ended inside markup at 0"},
    };
    for (const Case& c : cases) {
        const auto got = tokens_of(c.doc);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), c.last) << c.doc;
    }
    // An attribute value cut at a '<' is an error at once, not a wait for more data.
    Reader r;
    // `finish()` is not called here, so the error can't come from the end of the input.
    r.feed("<a b=\"x<y");
    EXPECT_EQ(drain(r).back(), "error malformed markup at 3");
}

TEST(XmlReader, RecoversAfterAnErrorAndKeepsOffsets) {
    Reader r(Options{.feed_ends_text = true});
    r.feed("<a x <b>\n");
    auto got = drain(r);
    EXPECT_EQ(got.back(), "error malformed markup at 3");
    // The failed attribute begins at 3, but the space before it at 2 is still unconsumed, so the
    // pending text starts there.
    EXPECT_EQ(r.pending(), " x <b>\n");
    EXPECT_EQ(drain(r).back(), got.back()) << "the error stays until recovered";
    r.recover();
    r.feed("<c>t</c>");
    Next n = r.next();
    ASSERT_EQ(n.status, Status::token);
    EXPECT_EQ(describe(n.token), "start c");
    // The first line is 9 bytes long, and `recover()` counts the bytes it drops, so the new tag
    // begins at 9. Its 8 bytes then bring the position to 17.
    EXPECT_EQ(n.token.begin, 9u);
    EXPECT_EQ(drain(r), (std::vector<std::string>{"open", "text=t", "close c"}));
    EXPECT_EQ(r.position(), 17u);
}

TEST(XmlReader, CapsUnfinishedTokensNotFinishedOnes) {
    const std::string big(5000, 'x');
    Reader capped(Options{.max_pending = 4096});
    // The section starts after the 3 bytes of `<a>`, and its 9-byte opening plus 5000 characters
    // exceed 4096 with no `]]>` in sight.
    capped.feed("<a>" + std::string("<![CDATA[") + big);
    auto got = drain(capped);
    EXPECT_EQ(got.back(), "error unfinished token longer than the pending limit at 3");

    // A long token that is complete within what was fed is no pending text.
    Reader whole(Options{.max_pending = 4096});
    whole.feed("<![CDATA[" + big + "]]><b/>");
    got = drain(whole);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "cdata=" + big);

    // A text run that never meets '<' counts too, unless each piece ends it.
    Reader text(Options{.max_pending = 4096});
    text.feed(big);
    EXPECT_EQ(drain(text).back(), "error unfinished token longer than the pending limit at 0");
}

}  // namespace
}  // namespace qls::xml
