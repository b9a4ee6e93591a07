// The read-ahead's pure parts: the walk order its queue keeps, and the pool's decisions on its size.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "dos/read_ahead/pool_policy.h"
#include "dos/read_ahead/walk_order.h"

namespace {

using pc::dos::read_ahead::kWindow;
using pc::dos::read_ahead::precedes;
using pc::dos::read_ahead::SizeWindow;
using pc::dos::read_ahead::WalkKey;

struct Place {
  const Place* parent = nullptr;
  std::uint32_t depth = 0, index = 0;
  WalkKey key;
};

// The root, its subdirectories 0 and 1, 0's subdirectories 0 and 300, and below 1 a chain of 41
// directories each its parent's subdirectory 300, listed in the order of the walk.
std::vector<Place> tree() {
  std::vector<Place> p(46);
  const auto child = [&](std::size_t at, std::size_t parent, std::uint32_t index) {
    p[at] = {&p[parent], p[parent].depth + 1, index, p[parent].key.child(index)};
  };
  child(1, 0, 0);
  child(2, 1, 0);
  child(3, 1, 300);
  child(4, 0, 1);
  for (std::size_t i = 5; i < p.size(); ++i) child(i, i - 1, 300);
  return p;
}

TEST(ReadAheadWalkOrder, KeysAndPathsAgreeOnThePreOrder) {
  const std::vector<Place> p = tree();
  for (std::size_t a = 0; a < p.size(); ++a) {
    for (std::size_t b = 0; b < p.size(); ++b) {
      SCOPED_TRACE(testing::Message() << a << " before " << b);
      EXPECT_EQ(precedes(&p[a], &p[b]), a < b);
      // Where the keys tell at all they tell the same; an ancestor's key begins its descendant's.
      if (const std::optional<bool> by_key = p[a].key.before(p[b].key)) {
        EXPECT_EQ(*by_key, a < b);
      }
    }
  }
  EXPECT_FALSE(p[1].key.before(p[3].key).has_value());    // 1 is 3's parent
  EXPECT_TRUE(p.back().key.full);  // 17 bits a level: the chain outgrows 128 bits
  EXPECT_FALSE(p[5].key.before(p.back().key).has_value());
}

// kWindow samples with `blocked` of them blocked, in a pool of `size` between 2 and 8.
std::optional<SizeWindow::Decision> window_of(unsigned blocked, unsigned size) {
  SizeWindow w;
  std::optional<SizeWindow::Decision> d;
  for (unsigned i = 0; i < kWindow; ++i) {
    d = w.note(i < blocked, size, 2, 8);
    if (i + 1 < kWindow) {
      EXPECT_FALSE(d.has_value());
    }
  }
  return d;
}

TEST(ReadAheadPoolPolicy, GrowsOnHalfTheReadsBlockedAndShrinksOnAnEighth) {
  struct Case {
    unsigned blocked, size, new_size;
    bool sample_all;
  };
  const Case cases[] = {
      {8, 2, 4, true},    // half blocked: grows by the base
      {16, 4, 6, true},
      {16, 6, 8, false},  // this step reaches the bound: sampling goes back to one in eight
      {16, 7, 8, false},  // stops at the bound
      {16, 8, 8, false},  // at the bound it stays
      {7, 4, 4, false},   // between an eighth and a half: stays
      {3, 4, 4, false},
      {2, 6, 4, false},   // an eighth: shrinks by the base
      {0, 3, 2, false},   // not below the base
      {0, 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blocked << " blocked at size " << c.size);
    const std::optional<SizeWindow::Decision> d = window_of(c.blocked, c.size);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->size, c.new_size);
    EXPECT_EQ(d->sample_all, c.sample_all);
  }
}

}  // namespace
