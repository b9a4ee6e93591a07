#include "dos/read_ahead/walk_order.h"

#include <algorithm>
#include <bit>

namespace pc::dos::read_ahead {
namespace {

// A directory's index as a code whose bit strings sort as the numbers do and of which none
// begins another: for v = index + 1 of w bits, w - 1 ones, a zero, then the w - 1 low bits of v.
// Small indices, the usual case, take few bits.
struct IndexCode {
  unsigned __int128 bits;
  unsigned length;
};

IndexCode index_code(std::uint32_t index) {
  using Bits = unsigned __int128;  // a code takes up to 65 bits
  const std::uint64_t v = std::uint64_t{index} + 1;
  const unsigned w = static_cast<unsigned>(std::bit_width(v));
  const Bits low_mask = (Bits{1} << (w - 1)) - 1;
  const Bits ones = low_mask << w;  // w - 1 ones, then a zero
  return {ones | (Bits{v} & low_mask), 2 * w - 1};
}

}  // namespace

WalkKey WalkKey::child(std::uint32_t index) const {
  WalkKey key = *this;
  if (full) return key;
  const IndexCode code = index_code(index);
  if (length + code.length > 128) {
    key.full = true;
    return key;
  }
  key.length = static_cast<std::uint8_t>(length + code.length);
  key.bits |= code.bits << (128 - key.length);
  return key;
}

// Where two keys differ within the bits both hold, the first such bit orders them.
std::optional<bool> WalkKey::before(const WalkKey& other) const {
  const unsigned common = std::min(length, other.length);
  if (common > 0 && ((bits ^ other.bits) >> (128 - common)) != 0) return bits < other.bits;
  return std::nullopt;
}

}  // namespace pc::dos::read_ahead
