// The graphics library on a PC without a usable graphics adapter (QUARLIX_VIDEO=none).
#include <gtest/gtest.h>


#include "graphics/graphics.h"
#include "machine/machine.h"
#include "support/own_machine.h"

namespace {

class MachineWithoutAdapter : public ::testing::Environment {
  void SetUp() override {
    pc::Settings settings;
    settings.video = pc::Video::none;
    qtest::use_own_machine(settings);
  }
};
const auto* const machine = ::testing::AddGlobalTestEnvironment(new MachineWithoutAdapter);

TEST(NoAdapter, DetectionAndStartUpFailWithTheUsualMessage) {
  int driver = DETECT, mode = 0;
  detectgraph(&driver, &mode);
  EXPECT_EQ(driver, grNotDetected);
  EXPECT_EQ(graphresult(), grNotDetected);

  // The start-up sequence passes on what detection gave, or asks for VGA itself.
  for (int asked : {driver, int(VGA)}) {
    driver = asked;
    mode = VGAMED;
    initgraph(&driver, &mode, "");
    const int result = graphresult();
    EXPECT_EQ(result, grNotDetected) << "driver " << asked;
    EXPECT_STREQ(grapherrormsg(result), "Graphics hardware not detected");
  }

  setcolor(WHITE);
  bar(0, 0, 10, 10);
  outtextxy(0, 0, "nothing");
  closegraph();
  for (std::uint8_t p : pc::Machine::instance().frame().pixels) ASSERT_EQ(p, 0);
}

}  // namespace
