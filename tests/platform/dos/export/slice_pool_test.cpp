// The pool that shares out the formatting of an export's text: every index of every round is run
// exactly once, on contiguous slices in order, and a slice that throws fails its round only.
#include "dos/export/slice_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <vector>

namespace {

using pc::dos::du_export::SlicePool;

TEST(SlicePool, EveryIndexOfEveryRoundRunsOnceInOrderedSlices) {
  for (const std::size_t helpers : {0u, 1u, 3u}) {
    SCOPED_TRACE(helpers);
    SlicePool pool(helpers);
    ASSERT_EQ(pool.slices(), helpers + 1);
    for (const std::size_t count : {0u, 1u, 3u, 10u, 1000u}) {
      std::vector<int> runs(count, 0);
      std::vector<std::size_t> first(pool.slices()), end(pool.slices());
      ASSERT_TRUE(pool.run(count, [&](std::size_t slice, std::size_t from, std::size_t to) {
        first[slice] = from;
        end[slice] = to;
        for (std::size_t i = from; i < to; ++i) ++runs[i];
      }));
      EXPECT_EQ(runs, std::vector<int>(count, 1)) << count;
      // Slice k ends where slice k + 1 begins: their texts, joined in order, are the whole.
      EXPECT_EQ(first.front(), 0u);
      EXPECT_EQ(end.back(), count);
      for (std::size_t k = 0; k + 1 < pool.slices(); ++k) EXPECT_EQ(end[k], first[k + 1]);
    }
  }
}

TEST(SlicePool, AHelperThatThrowsFailsItsRoundAndTheNextRunsAsUsual) {
  SlicePool pool(2);
  std::atomic<int> ran{0};
  EXPECT_FALSE(pool.run(30, [&](std::size_t slice, std::size_t, std::size_t) {
    ++ran;
    if (slice == 2) throw std::bad_alloc();
  }));
  EXPECT_EQ(ran.load(), 3);
  EXPECT_TRUE(pool.run(30, [](std::size_t, std::size_t, std::size_t) {}));
}

}  // namespace
