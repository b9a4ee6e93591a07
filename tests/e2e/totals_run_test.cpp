// Totals at the edges, end to end: a drive past 2^62 bytes, whose DONE count is its exact
// kilobytes and whose byte line stays on the screen with every digit.
#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "support/quarlix_run.h"

namespace {

TEST(Totals, PastTwoToTheSixtyTwoBytesDoneIsExactAndTheByteLineFits) {
  qtest::ScratchDir scratch("quarlix-totals");
  // 2^62 bytes and 1536 (three clusters): 4,611,686,018,427,389,440 bytes, 2^52 + 1 kilobytes.
  qtest::write_file(scratch / "huge.json",
                    R"([1,0,{"timestamp":0},[{"name":"top"},{"name":"a","dsize":4611686018427387904},)"
                    R"({"name":"b","dsize":1536}]])");
  const qtest::Outcome run = qtest::run_quarlix_with(
      {{"QUARLIX_VIDEO", "headless"}, {"QUARLIX_DRIVE", (scratch / "huge.json").string()},
       {"QUARLIX_SCRIPT", ""}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(qtest::texts_equal(run, "4503599627370497").size(), 1u);
  // Grouped, the line would be 89 characters of 8 pixels: the bare digits fit in 640.
  const std::string line = "4611686018427389440 bytes are used out of the 4611686018427389440 available";
  EXPECT_EQ(qtest::texts_equal(run, line).size(), 1u);
}

}  // namespace
