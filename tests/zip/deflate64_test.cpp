// Deflate64's own codes, which the committed archive's writer may not use: length code 285 with
// 16 extra bits and distance codes 30 and 31, in a hand-written fixed-Huffman block.
#include "zip_builder.hpp"
#include "zip_test_support.hpp"

namespace qls::zip::testing {
namespace {

class BitWriter {
public:
    void bits(std::uint32_t v, int n) {  // least significant bit first
        for (int i = 0; i < n; ++i) put((v >> i) & 1);
    }
    void code(std::uint32_t c, int n) {  // Huffman codes go most significant bit first
        for (int i = n - 1; i >= 0; --i) put((c >> i) & 1);
    }
    void literal(unsigned char c) { c < 144 ? code(0x30 + c, 8) : code(0x190 + (c - 144), 9); }
    void symbol(int sym) { sym < 280 ? code(static_cast<std::uint32_t>(sym - 256), 7) : code(static_cast<std::uint32_t>(0xC0 + sym - 280), 8); }
    std::string finish() { return out_; }

private:
    void put(std::uint32_t bit) {
        if (n_ % 8 == 0) out_ += '\0';
        out_.back() = static_cast<char>(out_.back() | (bit << (n_ % 8)));
        ++n_;
    }
    std::string out_;
    int n_ = 0;
};

TEST(Deflate64, LongLengthsAndFarDistances) {
    BitWriter w;
    std::string want;
    auto copy = [&](std::size_t len, std::size_t dist) {
        for (std::size_t i = 0; i < len; ++i) want += want[want.size() - dist];
    };
    w.bits(1, 1);  // last block
    w.bits(1, 2);  // fixed codes
    for (char c : std::string("xyz")) {
        w.literal(static_cast<unsigned char>(c));
        want += c;
    }
    w.symbol(285);  // length 3 + 64997
    w.bits(64997, 16);
    w.code(2, 5);  // distance 3
    copy(65000, 3);
    w.literal('Q');
    want += 'Q';
    w.symbol(257);  // length 3 from the very start: distance code 31
    w.code(31, 5);
    w.bits(65004 - 49153, 14);
    copy(3, 65004);
    w.symbol(258);  // length 4, distance code 30
    w.code(30, 5);
    w.bits(40000 - 32769, 14);
    copy(4, 40000);
    w.symbol(256);

    BuildEntry e;
    e.name = "d64.bin";
    e.data = want;
    e.method = 9;
    e.compressed = w.finish();
    TempFile file(build_zip({e}).bytes);
    auto archive = Archive::open(file.path());
    ASSERT_TRUE(archive);
    auto reader = archive->open_entry(std::size_t{0});
    ASSERT_TRUE(reader) << reader.error().text();
    auto data = read_all(*reader, 4000);
    ASSERT_TRUE(data) << data.error().text();
    EXPECT_EQ(data->size(), 65011u);
    EXPECT_EQ(*data, want);
    EXPECT_EQ(data->substr(65004, 3), "xyz");
}

}  // namespace
}  // namespace qls::zip::testing
