// Numbers of the tokenizer.
#include <charconv>
#include <cstdint>
#include <string>

#include "json/reader.hpp"

namespace qls::json {

namespace {
bool is_digit(int c) { return c >= '0' && c <= '9'; }
}  // namespace

// Numbers: integers stay u64 (or i64 when negative) while they fit; anything with a
// fraction or an exponent, or beyond 64 bits, becomes f64.
bool Tokenizer::read_number(Number& out) {
    bool negative = false;
    if (*cur_ == '-') {
        ++cur_;
        negative = true;
    }
    int c = peek_byte();
    if (c < 0) return fail("EOF while parsing a value");
    consume_one();
    std::uint64_t sig = 0;
    if (c == '0') {
        if (is_digit(peek_byte())) return fail_peek("invalid number");
    } else if (c >= '1' && c <= '9') {
        sig = static_cast<std::uint64_t>(c - '0');
        // Up to 19 digits always fit in 64 bits; only longer numbers are checked.
        for (int digits = 1;; ++digits) {
            // Digits already in the buffer are taken without further checks.
            int d = peek_byte();
            if (!is_digit(d)) break;
            std::uint64_t digit = static_cast<std::uint64_t>(d - '0');
            if (digits >= 19 && sig > (UINT64_MAX - digit) / 10) return read_float_tail(out, negative, sig, true);
            ++cur_;
            sig = sig * 10 + digit;
        }
    } else {
        return fail("invalid number");
    }
    int d = peek_byte();
    if (d == '.' || d == 'e' || d == 'E') return read_float_tail(out, negative, sig, false);
    if (!negative) {
        out = Number::of_u64(sig);
    } else if (sig == 0 || sig > (std::uint64_t{1} << 63)) {
        out = Number::of_f64(-static_cast<double>(sig));
    } else {
        out = Number::of_i64(static_cast<std::int64_t>(0 - sig));
    }
    return true;
}

// The rest of a number that is read as f64: further integer digits, the fraction and the
// exponent. The integer digits consumed so far are exactly those of sig.
bool Tokenizer::read_float_tail(Number& out, bool negative, std::uint64_t sig, bool long_integer) {
    number_text_.clear();
    if (negative) number_text_ += '-';
    number_text_ += std::to_string(sig);
    std::int64_t int_digits = static_cast<std::int64_t>(number_text_.size()) - (negative ? 1 : 0);
    bool int_zero = number_text_.back() == '0' && int_digits == 1;
    if (long_integer) {
        while (is_digit(peek_byte())) {
            number_text_ += *cur_++;
            ++int_digits;
        }
    }
    std::int64_t leading_zeros = 0;  // zeros after the point before the first other digit
    bool nonzero = !int_zero;
    int c = peek_byte();
    if (c == '.') {
        ++cur_;
        number_text_ += '.';
        std::size_t before = number_text_.size();
        while (is_digit(peek_byte())) {
            char d = *cur_++;
            if (!nonzero) {
                if (d == '0')
                    ++leading_zeros;
                else
                    nonzero = true;
            }
            number_text_ += d;
        }
        if (number_text_.size() == before) {
            if (peek_byte() >= 0) return fail_peek("invalid number");
            return fail_peek("EOF while parsing a value");
        }
        c = peek_byte();
    }
    std::int64_t exponent = 0;
    if (c == 'e' || c == 'E') {
        ++cur_;
        number_text_ += 'e';
        bool exp_negative = false;
        c = peek_byte();
        if (c == '+' || c == '-') {
            exp_negative = c == '-';
            number_text_ += static_cast<char>(c);
            ++cur_;
        }
        c = peek_byte();
        if (c < 0) return fail("EOF while parsing a value");
        consume_one();
        if (!is_digit(c)) return fail("invalid number");
        exponent = c - '0';
        number_text_ += static_cast<char>(c);
        while (is_digit(c = peek_byte())) {
            ++cur_;
            exponent = exponent * 10 + (c - '0');
            number_text_ += static_cast<char>(c);
            if (exponent > INT32_MAX) {
                // Beyond any exponent: infinite unless the digits are all zero or it is negative.
                if (nonzero && !exp_negative) return fail("number out of range");
                while (is_digit(peek_byte())) ++cur_;
                out = Number::of_f64(negative ? -0.0 : 0.0);
                return true;
            }
        }
        if (exp_negative) exponent = -exponent;
    }
    const char* first = number_text_.data();
    const char* last = first + number_text_.size();
    double value = 0;
    auto res = std::from_chars(first, last, value);
    if (res.ec == std::errc::result_out_of_range) {
        // Decimal exponent of the first significant digit decides overflow or underflow.
        std::int64_t e10 = int_zero ? exponent - leading_zeros - 1 : exponent + int_digits - 1;
        if (e10 > 0) return fail("number out of range");
        value = negative ? -0.0 : 0.0;
    } else if (res.ec != std::errc()) {
        return fail("invalid number");
    }
    out = Number::of_f64(value);
    return true;
}

}  // namespace qls::json
