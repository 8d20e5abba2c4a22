// The writer: compact form, member order and presence rules, escapes, digests, and the path
// of write failures.
#include <gtest/gtest.h>

#include <string>

#include "kinds.hpp"
#include "samples.hpp"

namespace {

namespace json = qls::json;

TEST(Writer, CompactInDeclarationOrder) {
    sample::Sample s;
    // Only id is set here, yet enabled is written too, as false. The channel, level, args and pack
    // members stay out of the text while they hold nothing.
    s.id = "1.0";
    EXPECT_EQ(*json::to_string(s), "{\"id\":\"1.0\",\"enabled\":false}");
    s.channel = sample::Channel::old_beta;
    // This is the largest 32-bit unsigned value, so a writer that went through a signed 32-bit
    // type would print -1.
    s.level = 4294967295u;
    s.args = {std::string("--x"), sample::Conditional{{"a"}, std::nullopt},
              sample::Conditional{{}, std::vector<sample::Action>{sample::Action::disallow}}};
    // The digest is given in mixed case and expected in lower case, because parsing keeps the
    // digest's value and not its spelling. The unset path and size inside the pack come out as
    // null, unlike the unset members of Sample itself, which are left out.
    s.pack = sample::Pack{"p", std::nullopt, {"u", std::nullopt, json::parse_sha1_hex("0123456789ABCDEFabcdef0123456789abcdef01")}};
    s.enabled = true;
    EXPECT_EQ(*json::to_string(s),
              "{\"id\":\"1.0\",\"channel\":\"old_beta\",\"level\":4294967295,"
              "\"args\":[\"--x\",{\"value\":[\"a\"],\"rules\":null},{\"value\":[],\"rules\":[\"disallow\"]}],"
              "\"pack\":{\"id\":\"p\",\"path\":null,\"url\":\"u\",\"size\":null,"
              "\"sha1\":\"0123456789abcdefabcdef0123456789abcdef01\"},\"enabled\":true}");
}

TEST(Writer, WrittenDocumentsReadBackEqual) {
    sample::Sample s;
    // JSON demands an escape for quotes, backslashes and bytes below 0x20. The slash, the two-byte
    // é and 0x7f need none and must pass through unchanged. The spaces after the hex escapes
    // matter, since a C++ hex escape swallows every hex digit that follows it.
    s.id = "tab\there \"quoted\" \\ / \xc3\xa9 \x01 \x1f \x7f";
    s.downloads["client"] = {"https://x/\u00e9", 12, json::parse_sha1_hex(std::string(40, 'f'))};
    // An empty string is a valid JSON key, so this entry has to survive the round trip as well.
    s.downloads[""] = {"", std::nullopt, std::nullopt};
    s.pack = sample::Pack{"p", std::filesystem::path("lib/a.jar"), {"u", 1, std::nullopt}};
    s.args = {std::string("${natives_directory}")};
    auto text = json::to_string(s);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"tab\\there \\\"quoted\\\" \\\\ / \xc3\xa9 \\u0001 \\u001f \x7f\""), std::string::npos) << *text;
    for (kinds::Kind k : kinds::all) {
        auto back = kinds::read_as<sample::Sample>(k, *text);
        ASSERT_TRUE(back.value) << back.text;
        EXPECT_EQ(*back.value, s);
    }
    EXPECT_EQ(*json::to_string(std::string("\b\f\n\r")), "\"\\b\\f\\n\\r\"");
}

// A sink that fails from its n-th write on.
class BrokenSink : public json::Sink {
public:
    explicit BrokenSink(int ok_writes) : left_(ok_writes) {}
    qls::expected<void, qls::AnyError> write(const char*, std::size_t) override {
        // With ok_writes = 2 the counter goes 2, 1, 0: two writes succeed and the third fails. It
        // then drops below zero, so later writes fail as well.
        if (left_-- > 0) return {};
        return qls::unexpected(qls::AnyError::from_errno(ENOSPC));
    }

private:
    int left_;
};

struct Holder {
    std::vector<sample::Pack> packs;
    std::vector<std::string> opaque;
};

}  // namespace

// An explicit specialization has to sit in a namespace that encloses the template's own, so the
// unnamed namespace is closed before it and reopened after.
template <>
struct qls::json::Record<Holder> {
    static constexpr std::string_view name = "Holder";
    // A failure inside packs is reported with its index, while path_stops() ends the path at
    // opaque itself.
    static constexpr auto members = std::make_tuple(json::defaulted("packs", &Holder::packs),
                                                    json::defaulted("opaque", &Holder::opaque).path_stops());
};

namespace {

TEST(Writer, FailuresNameTheValueBeingWritten) {
    Holder h;
    // Each pack takes about 75 bytes, so 600 of them make some 45,000. That must exceed the
    // writer's buffer, or the sink would not be called before finish() and the write would
    // succeed.
    for (int i = 0; i < 600; ++i) h.packs.push_back({"p" + std::to_string(i), std::nullopt, {std::string(20, 'u'), 1, std::nullopt}});
    BrokenSink sink(0);
    json::Writer w(sink);
    ASSERT_FALSE(json::Codec<Holder>::write(w, h));
    EXPECT_TRUE(w.error().is_io());
    EXPECT_EQ(w.error().error().text(), "No space left on device (os error 28)");
    // The buffer fills inside some pack; the path names a member of it.
    EXPECT_EQ(w.error().path().text().substr(0, 6), "packs[");

    Holder o;
    o.opaque.assign(2000, std::string(10, 'x'));
    BrokenSink sink2(0);
    json::Writer w2(sink2);
    ASSERT_FALSE(json::Codec<Holder>::write(w2, o));
    EXPECT_EQ(w2.error().path().text(), "opaque");

    // A path that is not valid text cannot be written.
    sample::Pack bad{"p", std::filesystem::path("a\xff"), {"u", std::nullopt, std::nullopt}};
    // The vector is the outermost value, so the error path begins with the bare index [0]. The
    // byte 0xff cannot occur in UTF-8.
    auto r = json::to_string(std::vector<sample::Pack>{bad});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "[0].path: path contains invalid UTF-8 characters");

    // The final write of the buffer reports the sink's own error.
    BrokenSink sink3(0);
    json::Writer w3(sink3);
    // Seven bytes with the quotes fit in the buffer, so write succeeds although the sink is
    // broken. A caller learns of the failure from finish() alone and has to check its result.
    ASSERT_TRUE(json::Codec<std::string>::write(w3, "small"));
    auto fin = w3.finish();
    ASSERT_FALSE(fin);
    EXPECT_EQ(fin.error().io_kind(), qls::IoKind::other);
}

TEST(Writer, FileSink) {
    kinds::TempFile f("");
    json::FdSink sink(f.fd());
    json::Writer w(sink);
    ASSERT_TRUE(json::Codec<std::vector<std::uint32_t>>::write(w, {1, 2, 3}));
    ASSERT_TRUE(w.finish());
    // Writing left the descriptor's offset behind the last byte. It goes back to the start only
    // after finish() has flushed the buffer, so that the reader sees the whole array.
    lseek(f.fd(), 0, SEEK_SET);
    auto back = json::from_file<std::vector<std::uint32_t>>(f.fd());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (std::vector<std::uint32_t>{1, 2, 3}));
}

}  // namespace
