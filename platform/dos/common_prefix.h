// How much two texts share at their start, found a block at a time: a deep directory's path can
// be megabytes long, and a drive compares each path it is asked for with the one before.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace pc::dos {

// The length of the text `a` and `b` both begin with.
inline std::size_t common_prefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n == 0 || std::memcmp(a.data(), b.data(), n) == 0) return n;
  constexpr std::size_t kBlock = 64;
  std::size_t i = 0;
  while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
  while (a[i] == b[i]) ++i;
  return i;
}

}  // namespace pc::dos
