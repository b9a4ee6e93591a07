// A byte-level JSON scanner that reports what it reads as events, for text far larger than memory
// would hold as a document: it reads the text once, front to back, keeps one byte of state per
// open array or object instead of recursing, takes any byte inside a string (names are bytes, and
// the disk-usage scanners write them as they are), and hands a string without escapes over where
// it lies in its buffer.
//
// The text is read into a window; before each token the window is topped up so that at least
// kLookahead bytes lie ahead (or the rest of the input), so a token is always whole in memory,
// and a NUL after the last byte stops every scan loop. A string longer than the lookahead is
// refused.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/export/export_input.h"

namespace pc::dos::du_export {

// A JSON number as the scanner read it: an integer's magnitude and sign, or (for a fraction, an
// exponent or an integer past 64 bits) its value.
struct JsonNumber {
  bool integer = true;   // a whole number that fits in 64 bits: magnitude holds it
  bool whole = true;     // a whole number, however large ("1e3", "-0" and "4096.0" are whole)
  bool negative = false;
  std::uint64_t magnitude = 0;
  double value = 0;
};

enum class JsonLiteral : std::uint8_t { null, truth, falsity };

// How much of the text a scanner sees: all of it; a head, which begins with the text and ends
// where a value begins; or a part, which begins at a value inside arrays it does not see open and
// ends where a value begins (or at the end of the whole text).
enum class JsonSpan : std::uint8_t { whole, head, part };

// What the scanner reports, in the order of the text. Each event returns false to stop the scan,
// and problem() then says why, on one line (the scanner adds where: " (at byte N)"). A string or
// a key is valid only during its call.
template <typename Events>
concept JsonEvents = requires(Events& events, std::string_view text, const JsonNumber& number, JsonLiteral literal) {
  { events.start_object() } -> std::same_as<bool>;
  { events.end_object() } -> std::same_as<bool>;
  { events.start_array() } -> std::same_as<bool>;
  { events.end_array() } -> std::same_as<bool>;
  { events.key(text) } -> std::same_as<bool>;
  { events.string(text) } -> std::same_as<bool>;
  { events.number(number) } -> std::same_as<bool>;
  { events.literal(literal) } -> std::same_as<bool>;
  { events.problem() } -> std::convertible_to<std::string>;
};

namespace json_detail {

// Where among the eight bytes at p the first quote, backslash or NUL lies (0 to 7), or 8 when
// there is none. The window has eight bytes of slack past its end, so this may look beyond the
// last byte. The lowest flagged byte is exact; flags above it may be false, and are not used.
inline unsigned special_at(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  const auto has_zero = [](std::uint64_t v) { return (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull; };
  const std::uint64_t flags = has_zero(w ^ 0x2222222222222222ull) | has_zero(w ^ 0x5C5C5C5C5C5C5C5Cull) | has_zero(w);
  return flags ? static_cast<unsigned>(__builtin_ctzll(flags)) >> 3 : 8;
}

// Four hex digits at p, or -1.
long hex4(const char* p);
// The first of the four bytes at p that is not a hex digit (p + 4 when all are).
const char* first_non_hex(const char* p);
void append_utf8(std::string& out, std::uint32_t c);

}  // namespace json_detail

template <JsonEvents Events>
class JsonScanner {
 public:
  static constexpr std::size_t kLookahead = 256u << 10;
  static constexpr std::size_t kWindow = 2u << 20;

  JsonScanner(ExportInput& input, Events& events, JsonSpan span = JsonSpan::whole)
      : input_(input), events_(events), buffer_(new char[kWindow + 1 + 8]), span_(span) {
    at_ = end_ = buffer_.get();
    std::memset(end_, 0, 1 + 8);
  }

  // Scans the text; false with `error` set when it is not one well-formed JSON value (a head or a
  // part: a run of values), when an event stopped the scan, or when the input failed.
  bool run(std::string& error);
  // After a head or a part: whether its text ended where a value begins.
  bool ended_at_value() const { return ended_at_value_; }

 private:
  enum Container : std::uint8_t { array, object };

  void top_up() {
    if (ended_ || static_cast<std::size_t>(end_ - at_) >= kLookahead) return;
    const std::size_t left = static_cast<std::size_t>(end_ - at_);
    consumed_ += static_cast<std::uint64_t>(at_ - buffer_.get());
    std::memmove(buffer_.get(), at_, left);
    at_ = buffer_.get();
    end_ = at_ + left;
    while (!ended_ && static_cast<std::size_t>(end_ - buffer_.get()) < kWindow) {
      const std::size_t got = input_.read({end_, kWindow - static_cast<std::size_t>(end_ - buffer_.get())});
      if (got == 0) ended_ = true;
      end_ += got;
    }
    std::memset(end_, 0, 1 + 8);  // the end mark, and defined bytes for special_at to look at
  }
  std::uint64_t offset(const char* p) const { return consumed_ + static_cast<std::uint64_t>(p - buffer_.get()); }
  bool at_end(const char* p) const { return p >= end_; }

  void skip_blanks() {
    if (static_cast<unsigned char>(*at_) > ' ') return;  // the usual case: no blank at all
    for (;;) {
      while (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t') ++at_;
      if (!at_end(at_) || ended_) return;
      top_up();
    }
  }

  bool fail(const char* p, const std::string& what) {
    if (error_.empty()) {
      if (at_end(p) && ended_) error_ = "the export ends early, at byte " + std::to_string(offset(p)) + " (the file is truncated)";
      else error_ = "malformed JSON at byte " + std::to_string(offset(p)) + ": " + what;
    }
    return false;
  }
  // A string longer than the lookahead is named at its opening quote, whatever the window's end
  // cut it at.
  bool too_long(const char* quote) {
    return fail(quote, "a string is longer than " + std::to_string(kLookahead >> 10) + " KiB");
  }

  bool scan();
  bool scan_string(std::string_view& out);
  bool scan_number(JsonNumber& out);
  bool scan_literal();

  ExportInput& input_;
  Events& events_;
  std::unique_ptr<char[]> buffer_;
  char* at_;
  char* end_;
  std::uint64_t consumed_ = 0;  // bytes dropped from the window's front so far
  std::uint64_t position_ = 0;  // where the current token begins, for the events' problems
  bool ended_ = false;
  std::string scratch_;          // a string with escapes, decoded
  std::vector<Container> open_;
  std::string error_;
  const JsonSpan span_;
  bool ended_at_value_ = false;
};

// Called with at_ on the opening quote. Any byte but the quote and the backslash stands for
// itself; the view points into the window (no escapes) or into scratch_.
template <JsonEvents Events>
bool JsonScanner<Events>::scan_string(std::string_view& out) {
  const char* const quote = at_;
  const char* p = at_ + 1;
  const char* const begin = p;
  for (;;) {
    unsigned skip;
    while ((skip = json_detail::special_at(p)) == 8) p += 8;
    p += skip;
    if (*p != '\0' || !at_end(p)) break;
    return ended_ ? fail(p, "") : too_long(quote);
  }
  if (static_cast<std::size_t>(p - begin) > kLookahead) return too_long(quote);
  if (*p == '"') {
    out = std::string_view(begin, static_cast<std::size_t>(p - begin));
    at_ = const_cast<char*>(p + 1);
    return true;
  }
  scratch_.assign(begin, p);
  for (;;) {
    const char c = *p;
    if (c == '"') break;
    if (static_cast<std::size_t>(p - begin) > kLookahead) return too_long(quote);
    if (c == '\0' && at_end(p)) return ended_ ? fail(p, "") : too_long(quote);
    if (c != '\\') {
      scratch_.push_back(c);
      ++p;
      continue;
    }
    if (at_end(p + 1)) return fail(p + 1, "");  // the text ends inside the escape
    const char e = p[1];
    p += 2;
    switch (e) {
      case '"': scratch_.push_back('"'); break;
      case '\\': scratch_.push_back('\\'); break;
      case '/': scratch_.push_back('/'); break;
      case 'b': scratch_.push_back('\b'); break;
      case 'f': scratch_.push_back('\f'); break;
      case 'n': scratch_.push_back('\n'); break;
      case 'r': scratch_.push_back('\r'); break;
      case 't': scratch_.push_back('\t'); break;
      case 'u': {
        long c1 = json_detail::hex4(p);
        if (c1 < 0) return fail(json_detail::first_non_hex(p), "a \\u escape without four hex digits");
        p += 4;
        if (c1 >= 0xD800 && c1 < 0xDC00) {
          const long c2 = p[0] == '\\' && p[1] == 'u' ? json_detail::hex4(p + 2) : -1;
          if (c2 < 0xDC00 || c2 >= 0xE000) return fail(p, "a \\u escape is half of a surrogate pair");
          c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
          p += 6;
        } else if (c1 >= 0xDC00 && c1 < 0xE000) {
          return fail(p, "a \\u escape is half of a surrogate pair");
        }
        json_detail::append_utf8(scratch_, static_cast<std::uint32_t>(c1));
        break;
      }
      default:
        return fail(p - 1, "an unknown escape in a string");
    }
  }
  out = scratch_;
  at_ = const_cast<char*>(p + 1);
  return true;
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
template <JsonEvents Events>
bool JsonScanner<Events>::scan_number(JsonNumber& out) {
  const char* p = at_;
  out = JsonNumber{};
  if (*p == '-') {
    out.negative = true;
    ++p;
  }
  if (*p < '0' || *p > '9') return fail(p, "a number without digits");
  const char* const digits = p;
  bool overflow = false;
  std::uint64_t v = 0;
  if (*p == '0') {
    ++p;
  } else {
    // Nineteen digits always fit in 64 bits; only longer numbers need the overflow test.
    const char* const quick_end = p + 19;
    while (p < quick_end && *p >= '0' && *p <= '9') v = v * 10 + static_cast<unsigned>(*p++ - '0');
    while (*p >= '0' && *p <= '9') {
      overflow |= __builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, static_cast<unsigned>(*p - '0'), &v);
      ++p;
    }
  }
  const char* const digits_end = p;
  bool fraction = false;
  const char* fraction_digits = p;
  const char* fraction_end = p;
  if (*p == '.') {
    fraction = true;
    ++p;
    if (*p < '0' || *p > '9') return fail(p, "a number's fraction without digits");
    fraction_digits = p;
    while (*p >= '0' && *p <= '9') ++p;
    fraction_end = p;
  }
  std::int64_t exponent = 0;
  if (*p == 'e' || *p == 'E') {
    fraction = true;
    ++p;
    const bool down = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return fail(p, "a number's exponent without digits");
    // Past a million the exponent only says "far too large" or "far too small".
    for (; *p >= '0' && *p <= '9'; ++p) exponent = std::min<std::int64_t>(exponent * 10 + (*p - '0'), 1'000'000);
    if (down) exponent = -exponent;
  }
  if (at_end(p) && !ended_) return fail(p, "a number is too long");
  if (fraction) {
    // Whole or not is told from the digits: the value is D x 10^scale, with D the digits of both
    // parts less their trailing zeros.
    std::string d(digits, digits_end);
    d.append(fraction_digits, fraction_end);
    std::int64_t scale = exponent - (fraction_end - fraction_digits);
    const std::size_t last = d.find_last_not_of('0');
    const std::size_t first = d.find_first_not_of('0');
    if (last == std::string::npos) {
      d.clear();
    } else {
      scale += static_cast<std::int64_t>(d.size() - 1 - last);
      d = d.substr(first, last + 1 - first);
    }
    out.whole = scale >= 0 || d.empty();
    bool fits = out.whole && (d.empty() || static_cast<std::int64_t>(d.size()) + scale <= 20);
    std::uint64_t m = 0;
    for (std::size_t i = 0; fits && i < d.size() + static_cast<std::size_t>(d.empty() ? 0 : scale); ++i) {
      const unsigned digit = i < d.size() ? static_cast<unsigned>(d[i] - '0') : 0u;
      fits = !__builtin_mul_overflow(m, 10u, &m) && !__builtin_add_overflow(m, digit, &m);
    }
    fraction = !fits;
    if (fits) v = m;
    overflow = false;
  }
  if (fraction || overflow) {
    out.integer = false;
    out.value = std::strtod(std::string(static_cast<const char*>(at_), p).c_str(), nullptr);
  } else {
    out.magnitude = v;
    out.value = out.negative ? -static_cast<double>(v) : static_cast<double>(v);
  }
  at_ = const_cast<char*>(p);
  return true;
}

template <JsonEvents Events>
bool JsonScanner<Events>::scan_literal() {
  static constexpr std::pair<std::string_view, JsonLiteral> kLiterals[] = {
      {"true", JsonLiteral::truth}, {"false", JsonLiteral::falsity}, {"null", JsonLiteral::null}};
  for (const auto& [text, literal] : kLiterals) {
    if (static_cast<std::size_t>(end_ - at_) >= text.size() && std::memcmp(at_, text.data(), text.size()) == 0) {
      at_ += text.size();
      return events_.literal(literal);
    }
    // The text ends inside the literal: an early end, not a bad value.
    const auto left = static_cast<std::size_t>(end_ - at_);
    if (ended_ && left > 0 && left < text.size() && std::memcmp(at_, text.data(), left) == 0) return fail(end_, "");
  }
  return fail(at_, "a value was expected");
}

// The scan, one token at a time, with the containers open on open_.
template <JsonEvents Events>
bool JsonScanner<Events>::scan() {
  bool key_next = false;  // an object's member comes next: its key and colon, then its value
  for (;;) {
    if (key_next) {
      skip_blanks();
      top_up();
      position_ = offset(at_);
      if (*at_ != '"') return fail(at_, "a quoted key was expected");
      std::string_view key;
      if (!scan_string(key) || !events_.key(key)) return false;
      skip_blanks();
      if (*at_ != ':') return fail(at_, "a colon was expected");
      ++at_;
      key_next = false;
    }
    // A value.
    skip_blanks();
    top_up();
    if (span_ != JsonSpan::whole && at_end(at_) && ended_) {
      ended_at_value_ = true;
      return true;
    }
    position_ = offset(at_);
    switch (*at_) {
      case '{':
        ++at_;
        if (!events_.start_object()) return false;
        open_.push_back(object);
        skip_blanks();
        if (*at_ == '}') {
          ++at_;
          open_.pop_back();
          if (!events_.end_object()) return false;
          break;
        }
        key_next = true;
        continue;
      case '[':
        ++at_;
        if (!events_.start_array()) return false;
        open_.push_back(array);
        skip_blanks();
        if (*at_ == ']') {
          ++at_;
          open_.pop_back();
          if (!events_.end_array()) return false;
          break;
        }
        continue;
      case '"': {
        std::string_view text;
        if (!scan_string(text) || !events_.string(text)) return false;
        break;
      }
      case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
        JsonNumber n;
        if (!scan_number(n) || !events_.number(n)) return false;
        break;
      }
      default:
        if (!scan_literal()) return false;
        break;
    }
    // After a value: a comma, or the end of its container (and of those it ends).
    for (;;) {
      if (open_.empty()) {
        skip_blanks();
        if (span_ == JsonSpan::part) {
          // Inside the arrays that were open where the part began.
          if (at_end(at_) && ended_) return true;
          if (*at_ == ',') {
            ++at_;
            break;
          }
          if (*at_ != ']') return fail(at_, "a comma or ']' was expected");
          ++at_;
          position_ = offset(at_);
          if (!events_.end_array()) return false;
          continue;
        }
        if (!at_end(at_)) return fail(at_, "more text after the export's end");
        return true;
      }
      skip_blanks();
      const char c = *at_;
      if (c == ',') {
        ++at_;
        key_next = open_.back() == object;
        break;
      }
      if (c == (open_.back() == array ? ']' : '}')) {
        ++at_;
        const Container closed = open_.back();
        open_.pop_back();
        position_ = offset(at_);
        if (!(closed == array ? events_.end_array() : events_.end_object())) return false;
        continue;
      }
      return fail(at_, open_.back() == array ? "a comma or ']' was expected" : "a comma or '}' was expected");
    }
  }
}

template <JsonEvents Events>
bool JsonScanner<Events>::run(std::string& error) {
  top_up();
  const bool ok = scan();
  // A read error or damaged compressed data explains whatever the text seemed to be.
  if (!input_.error().empty() || (!ok && input_.damaged_later())) {
    error = input_.error();
    return false;
  }
  if (!ok) {
    error = !error_.empty() ? error_ : std::string(events_.problem()) + " (at byte " + std::to_string(position_) + ")";
  }
  return ok;
}

}  // namespace pc::dos::du_export
