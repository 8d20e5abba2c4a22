// Deflate64 (method 9), which zlib does not decode: deflate with a 64 KiB window, length code
// 285 carrying 16 extra bits, and distance codes 30 and 31. Huffman codes are decoded bit by bit
// (canonical code counting); the method is rare, so simplicity beats table speed here.
#include <array>
#include <optional>
#include <string>

#include "zip/decoder.hpp"

namespace qls::zip {
namespace {

constexpr int max_bits = 15;
constexpr std::size_t window_size = 65536;
// Works because the size is a power of two: position 65536 & 65535 wraps to 0.
constexpr std::size_t window_mask = window_size - 1;

// Indexed by length symbol minus 257. The last entry, symbol 285, is base 3 plus 16 extra bits, so
// it covers 3 to 65538.
constexpr std::array<std::uint16_t, 29> length_base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                       15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Indexed by distance symbol. Symbol 31 reaches 49153 + 16383 = 65536, exactly the whole window.
constexpr std::array<std::uint16_t, 32> dist_base = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,    49,    65,    97,    129,   193,
    257,  385,  513,  769,  1025, 1537,  2049,  3073,  4097,  6145,  8193,  12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> dist_extra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                     7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// A canonical code needs no explicit code values: count[len] is the number of codes of each
// length, and symbol lists the symbols ordered by code length, then by value. count[0] holds the
// number of unused symbols.
struct Huffman {
    std::array<std::uint16_t, max_bits + 1> count{};
    std::array<std::uint16_t, 288> symbol{};
};

// Builds a canonical code from code lengths. Returns the number of unused codes (0 for a
// complete code) or -1 for an over-subscribed one.
int build(Huffman& h, const std::uint8_t* lengths, int n) {
    h.count.fill(0);
    for (int i = 0; i < n; ++i) h.count[lengths[i]]++;
    // With no codes at all the result is 0 as well. This lets a block without matches omit its
    // distance codes; decode() fails if such a table is used.
    if (h.count[0] == n) return 0;
    // Counts the free codes, doubling with each extra bit. Two codes of length 1 leave 2 - 2 = 0,
    // while a third would give -1.
    int left = 1;
    for (int len = 1; len <= max_bits; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return -1;
    }
    std::array<std::uint16_t, max_bits + 1> offs{};
    // offs[len] is where the symbols of that length begin. Lengths {2, 1, 2} give offs[1] = 0 and
    // offs[2] = 1, so symbol becomes {1, 0, 2}.
    for (int len = 1; len < max_bits; ++len) offs[len + 1] = offs[len] + h.count[len];
    for (int i = 0; i < n; ++i)
        if (lengths[i] != 0) h.symbol[offs[lengths[i]]++] = static_cast<std::uint16_t>(i);
    return left;
}

// A resumable decoder: run() stops as soon as the caller's buffer is full, possibly in the middle
// of a match or stored block, and everything needed to continue stays in the members. Input is
// read one byte at a time through next_byte(), output goes through put(), and state_ says what the
// next input bits mean.
class Deflate64Decoder final : public Decoder {
public:
    // The window starts uninitialised; the check against total_ in symbol() keeps matches from
    // reaching bytes not yet written.
    Deflate64Decoder() : window_(new std::uint8_t[window_size]) {}

    expected<std::size_t, ZipError> read(CompressedInput& in, char* out, std::size_t n) override {
        in_ = &in;
        out_ = out;
        produced_ = 0;
        want_ = n;
        const bool ok = run();
        // Reports the bytes used since the last consume; moving chunk_ up to p_ keeps them from
        // being counted twice. The rest of the chunk is read through p_ in the next call, so
        // nothing else may refill the input in between.
        in_->consume(static_cast<std::size_t>(p_ - chunk_));
        chunk_ = p_;
        in_ = nullptr;
        if (!ok) return unexpected(std::move(*error_));
        return produced_;
    }

private:
    enum class State { header, stored, huffman, done };

    // Returns false so that callers can fail in one statement, and keeps an error that is already
    // set.
    bool fail(std::string message) {
        if (!error_) error_ = corrupt_data("deflate64: " + message);
        return false;
    }

    // Next input byte; false at the end of the data or on a read failure.
    bool next_byte(std::uint8_t& b) {
        if (p_ == end_) {
            // The finished chunk has to be consumed before fill() is asked for the next one.
            in_->consume(static_cast<std::size_t>(p_ - chunk_));
            auto span = in_->fill();
            if (!span) {
                error_ = std::move(span.error());
                chunk_ = p_ = end_ = nullptr;
                return false;
            }
            chunk_ = p_ = span->data();
            end_ = p_ + span->size();
            if (p_ == end_) return fail("compressed data ends early");
        }
        b = *p_++;
        return true;
    }

    // Loads whole bytes, and only when they are needed, so the decoder does not read past the end
    // of its stream. The largest request is 16 bits, so at most 23 are ever held.
    bool need(int n) {
        while (bitcnt_ < n) {
            std::uint8_t b = 0;
            if (!next_byte(b)) return false;
            bitbuf_ |= static_cast<std::uint64_t>(b) << bitcnt_;
            bitcnt_ += 8;
        }
        return true;
    }

    // Takes the low n bits, earliest bit lowest. With 10110101 buffered, n = 3 yields 101 (5) and
    // leaves 10110. For n = 0 it yields 0 and reads nothing, which symbols without extra bits rely
    // on.
    bool bits(int n, std::uint32_t& v) {
        if (!need(n)) return false;
        v = static_cast<std::uint32_t>(bitbuf_ & ((1ull << n) - 1));
        bitbuf_ >>= n;
        bitcnt_ -= n;
        return true;
    }

    // Extends the code bit by bit; first is the lowest code of the current length and index the
    // position of its symbol. With symbol = {1, 0, 2} from lengths {2, 1, 2}, the bits 1, 1 miss
    // at length 1, then give code 3, first 2, index 1 and so symbol[2] = 2.
    bool decode(const Huffman& h, int& sym) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= max_bits; ++len) {
            std::uint32_t bit;
            if (!bits(1, bit)) return false;
            code |= static_cast<int>(bit);
            const int count = h.count[len];
            if (code - count < first) {
                sym = h.symbol[index + (code - first)];
                return true;
            }
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return fail("invalid Huffman code");
    }

    // Every output byte also enters the window, for later matches. There is no bounds check here:
    // callers make sure that produced_ < want_.
    void put(std::uint8_t b) {
        window_[wpos_++ & window_mask] = b;
        out_[produced_++] = static_cast<char>(b);
        if (total_ < window_size) ++total_;
    }

    bool start_block() {
        // last_ was set by the header of the block just finished, so the stream ends only after
        // that block's data is out.
        if (last_) {
            state_ = State::done;
            return true;
        }
        std::uint32_t last, type;
        if (!bits(1, last) || !bits(2, type)) return false;
        last_ = last != 0;
        if (type == 0) {
            // Stored data begins on a byte boundary. Bytes are loaded whole, so bitcnt_ % 8 is
            // what remains of the current one: 5 bits after a 3-bit header at the start of a byte.
            bitbuf_ >>= bitcnt_ % 8;
            bitcnt_ -= bitcnt_ % 8;
            std::uint32_t len, nlen;
            if (!bits(16, len) || !bits(16, nlen)) return false;
            // A length of 0x0005 must come with 0xFFFA.
            if (len != (~nlen & 0xFFFFu)) return fail("stored block length does not match its complement");
            stored_left_ = len;
            state_ = State::stored;
            return true;
        }
        if (type == 1) return fixed_tables();
        if (type == 2) return dynamic_tables();
        return fail("invalid block type");
    }

    bool fixed_tables() {
        std::array<std::uint8_t, 320> lengths{};
        int i = 0;
        for (; i < 144; ++i) lengths[i] = 8;
        for (; i < 256; ++i) lengths[i] = 9;
        for (; i < 280; ++i) lengths[i] = 7;
        // Symbols 286 and 287 get codes because the fixed code is only complete with them;
        // symbol() rejects both if they occur.
        for (; i < 288; ++i) lengths[i] = 8;
        build(lencode_, lengths.data(), 288);
        for (i = 0; i < 32; ++i) lengths[i] = 5;
        build(distcode_, lengths.data(), 32);
        state_ = State::huffman;
        return true;
    }

    bool dynamic_tables() {
        // Code-length lengths arrive in this order, so the ones at the end can be left out; those
        // not sent stay 0.
        static constexpr std::array<std::uint8_t, 19> order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
        std::uint32_t hlit, hdist, hclen;
        if (!bits(5, hlit) || !bits(5, hdist) || !bits(4, hclen)) return false;
        const int nlen = static_cast<int>(hlit) + 257;
        const int ndist = static_cast<int>(hdist) + 1;
        const int ncode = static_cast<int>(hclen) + 4;
        // Keeps nlen + ndist at 286 + 32 = 318 or less, which fits the 320 lengths below.
        if (nlen > 286) return fail("too many length codes");
        std::array<std::uint8_t, 320> lengths{};
        for (int i = 0; i < ncode; ++i) {
            std::uint32_t v;
            if (!bits(3, v)) return false;
            lengths[order[i]] = static_cast<std::uint8_t>(v);
        }
        Huffman lencode;
        if (build(lencode, lengths.data(), 19) != 0) return fail("incomplete code-length code");
        int index = 0;
        // Literal and distance lengths form one sequence, so a repeat may run across the border
        // between them. The array's first use is over by now: the code-length code has been built
        // into lencode.
        while (index < nlen + ndist) {
            int sym = 0;
            if (!decode(lencode, sym)) return false;
            if (sym < 16) {
                lengths[index++] = static_cast<std::uint8_t>(sym);
                continue;
            }
            std::uint8_t len = 0;
            std::uint32_t rep;
            // Symbol 16 repeats the previous length 3 to 6 times; 17 and 18 write 3 to 10 and 11
            // to 138 zeros.
            if (sym == 16) {
                if (index == 0) return fail("repeat with no previous length");
                len = lengths[index - 1];
                if (!bits(2, rep)) return false;
                rep += 3;
            } else if (sym == 17) {
                if (!bits(3, rep)) return false;
                rep += 3;
            } else {
                if (!bits(7, rep)) return false;
                rep += 11;
            }
            if (index + static_cast<int>(rep) > nlen + ndist) return fail("too many code lengths");
            while (rep--) lengths[index++] = len;
        }
        // Without a code for symbol 256 the block could not end.
        if (lengths[256] == 0) return fail("no end-of-block code");
        const int lerr = build(lencode_, lengths.data(), nlen);
        // An incomplete code is accepted only if it has a single symbol.
        if (lerr < 0 || (lerr > 0 && nlen - lencode_.count[0] != 1)) return fail("invalid literal/length code");
        const int derr = build(distcode_, lengths.data() + nlen, ndist);
        if (derr < 0 || (derr > 0 && ndist - distcode_.count[0] != 1)) return fail("invalid distance code");
        state_ = State::huffman;
        return true;
    }

    // Handles one literal, end of block or match. A match is only recorded in copy_len_ and
    // copy_dist_; run() copies it, since it may not fit in the output buffer.
    bool symbol() {
        int sym = 0;
        if (!decode(lencode_, sym)) return false;
        if (sym < 256) {
            put(static_cast<std::uint8_t>(sym));
            return true;
        }
        if (sym == 256) {
            state_ = State::header;
            return true;
        }
        sym -= 257;
        if (sym >= 29) return fail("invalid length code");
        std::uint32_t extra;
        if (!bits(length_extra[sym], extra)) return false;
        // Symbol 265 is index 8: base 11 plus one extra bit, so 11 or 12.
        copy_len_ = length_base[sym] + extra;
        int dsym = 0;
        if (!decode(distcode_, dsym)) return false;
        if (dsym >= 32) return fail("invalid distance code");
        if (!bits(dist_extra[dsym], extra)) return false;
        copy_dist_ = dist_base[dsym] + extra;
        if (copy_dist_ > total_) return fail("distance too far back");
        return true;
    }

    // Returns true when the buffer is full or the stream is done, which leaves produced_ at 0 if
    // nothing was left, and false once error_ is set.
    bool run() {
        while (produced_ < want_) {
            // A match cut short by a full buffer is finished before any further input is decoded.
            if (copy_len_ > 0) {
                while (copy_len_ > 0 && produced_ < want_) {
                    // Copying byte by byte lets a match overlap its own output: distance 1 and
                    // length 5 repeat the last byte five times. At distance 65536 the source is
                    // the slot about to be overwritten, and it is read first.
                    put(window_[(wpos_ - copy_dist_) & window_mask]);
                    --copy_len_;
                }
                continue;
            }
            switch (state_) {
                case State::done: return true;
                case State::header:
                    if (!start_block()) return false;
                    break;
                case State::stored:
                    if (stored_left_ == 0) {
                        state_ = State::header;
                        break;
                    }
                    {
                        std::uint32_t b;
                        // The bit buffer is byte-aligned during a stored block, so each 8-bit read
                        // is one input byte.
                        if (!bits(8, b)) return false;
                        put(static_cast<std::uint8_t>(b));
                        --stored_left_;
                    }
                    break;
                case State::huffman:
                    if (!symbol()) return false;
                    break;
            }
        }
        return true;
    }

    std::unique_ptr<std::uint8_t[]> window_;
    // Total count of bytes written, masked only when it indexes the window.
    std::size_t wpos_ = 0;
    std::size_t total_ = 0;  // bytes written, counted up to the window size
    State state_ = State::header;
    bool last_ = false;
    std::uint32_t stored_left_ = 0;
    std::uint32_t copy_len_ = 0;
    std::uint32_t copy_dist_ = 0;
    Huffman lencode_;
    Huffman distcode_;
    // The low bitcnt_ bits are unread input and those above are zero, so need() can OR new bytes
    // in.
    std::uint64_t bitbuf_ = 0;
    int bitcnt_ = 0;

    // Set only while read() runs.
    CompressedInput* in_ = nullptr;
    const std::uint8_t* chunk_ = nullptr;  // start of the unconsumed part of the input chunk
    const std::uint8_t* p_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    char* out_ = nullptr;
    std::size_t produced_ = 0;
    std::size_t want_ = 0;
    std::optional<ZipError> error_;
};

}  // namespace

expected<std::unique_ptr<Decoder>, ZipError> make_deflate64_decoder() {
    return std::unique_ptr<Decoder>(new Deflate64Decoder());
}

}  // namespace qls::zip

