// The continue prompt in its two forms.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "bios/bios.h"
#include "graphics/graphics.h"
#include "machine/machine.h"
#include "main/quarlix.h"
#include "mouse/mouse.h"
#include "support/child_test.h"
#include "screen/screen.h"
#include "support/trace_lines.h"
#include "ui/ui.h"

using namespace qtest;

TEST(MousePrompt, OnlyALeftPressEndsItAndItEndsOnThePress) {
  // The script stops right after the left press: had the prompt waited for anything more (the
  // release), the run would end with status 3.
  if (!in_scripted_child("move 100 100\nclick right\nclick middle\nkey k\nmove 200 150\n"
                         "press left\n"))
    return;
  initialize_graphics();
  anykey();

  EXPECT_EQ(Mouse::x, 200);
  EXPECT_EQ(Mouse::y, 150);
  EXPECT_EQ(Mouse::button & 1, 1);
  // The mouse is left disabled, hidden and without its handler, which stays recorded.
  EXPECT_EQ(Mouse::enabled, 0);
  EXPECT_EQ(Mouse::visible, 0);
  EXPECT_EQ(Mouse::handlerInstalled, 0);
  EXPECT_EQ(mouse.eventMask, 0xFF);
  EXPECT_EQ(mouse.eventHandler, &MouseHandler);
  // The key typed during the prompt is still unread.
  ASSERT_EQ(kbhit(), 1);
  EXPECT_EQ(getch(), 'k');

  // The box, as wide as the text, and the text in blue at the lower right corner.
  const int left = vp.right - textwidth("Click anywhere...");
  const int top = vp.bottom - textheight("Xy") - 3;
  EXPECT_EQ(getpixel(left, top), CYAN);
  EXPECT_EQ(getpixel(left + 1, top + 1), CYAN);
  EXPECT_EQ(getpixel(left - 1, top), BLACK);
  EXPECT_EQ(getpixel(vp.right, top - 1), BLACK);
  const auto trace = read_trace(child_dir() + "/trace.txt");
  EXPECT_LT(find_line(trace, text_line(vp.right, vp.bottom, RIGHT_TEXT, BOTTOM_TEXT,
                                       DEFAULT_FONT, 1, BLUE, "Click anywhere...")),
            trace.size());
  // What the disk space chart draws with: white, solid yellow fill, right and bottom.
  EXPECT_EQ(getcolor(), WHITE);
  fillsettingstype fill;
  getfillsettings(&fill);
  EXPECT_EQ(fill.pattern, SOLID_FILL);
  EXPECT_EQ(fill.color, YELLOW);
  textsettingstype text;
  gettextsettings(&text);
  EXPECT_EQ(text.horiz, RIGHT_TEXT);
  EXPECT_EQ(text.vert, BOTTOM_TEXT);
}

TEST(MousePrompt, EveryPromptCountsItsFirstPressAsOne) {
  // Two prompts 100 ms apart: the second press would count 2 if the first prompt's disable had
  // not cleared the count, and that prompt would then wait on.
  if (!in_scripted_child("press left\nrelease left\nwait 100\npress left\n")) return;
  initialize_graphics();
  anykey();
  anykey();
  EXPECT_EQ(Mouse::button & 1, 1);
}

TEST(KeyPrompt, AKeyTypedEarlierEndsItAtOnceAndATwoCodeKeyEndsTwo) {
  // No mouse and no scripted input: any wait for a key would end the run with status 3.
  if (!in_scripted_child("", 0, {{"QUARLIX_MOUSE", "none"}})) return;
  initialize_graphics();
  pc::Machine& machine = pc::Machine::instance();
  machine.post_key('a');  // typed during the scan
  anykey();
  EXPECT_EQ(kbhit(), 0);
  machine.post_key(0);  // F1: a zero, then its scan code
  machine.post_key(0x3B);
  anykey();
  EXPECT_EQ(kbhit(), 1);
  anykey();
  EXPECT_EQ(kbhit(), 0);

  const auto trace = read_trace(child_dir() + "/trace.txt");
  const int upper = static_cast<int>(vp.bottom - 1.5 * textheight("xY"));
  EXPECT_LT(find_line(trace, text_line(vp.right, upper, RIGHT_TEXT, BOTTOM_TEXT, DEFAULT_FONT, 1,
                                       BLUE, " No Mouse Driver")),
            trace.size());
  EXPECT_LT(find_line(trace, text_line(vp.right, vp.bottom - 2, RIGHT_TEXT, BOTTOM_TEXT,
                                       DEFAULT_FONT, 1, BLUE, " Press any Key  ")),
            trace.size());
  // The box: as wide as the upper line, 2.5 text lines high, filled and outlined in cyan.
  const int left = vp.right - textwidth(" No Mouse Driver");
  const int top = static_cast<int>(vp.bottom - 2.5 * textheight("Xy"));
  EXPECT_EQ(getpixel(left, top), CYAN);
  EXPECT_EQ(getpixel(left, top - 1), BLACK);
  EXPECT_EQ(getpixel(left - 1, vp.bottom), BLACK);
  EXPECT_EQ(getcolor(), GREEN);
  fillsettingstype fill;
  getfillsettings(&fill);
  EXPECT_EQ(fill.color, YELLOW);
}

TEST(Prompt, OnAMonochromeDisplayOnlyTheMouseFormChangesTheColour) {
  // The mouse form draws in cyan and leaves white; the keyboard form draws its box outline and
  // both lines in the colour it is given, and leaves it.
  for (int mouse_form = 0; mouse_form <= 1; ++mouse_form) {
    std::map<std::string, std::string> env;
    if (!mouse_form) env["QUARLIX_MOUSE"] = "none";
    if (!in_scripted_child(mouse_form ? "press left\n" : "", mouse_form, env)) continue;
    initialize_graphics();
    color = 0;
    setcolor(RED);
    if (!mouse_form) pc::Machine::instance().post_key('a');
    anykey();

    const auto texts = text_lines(read_trace(child_dir() + "/trace.txt"));
    if (mouse_form) {
      ASSERT_GE(texts.size(), 1u);
      EXPECT_EQ(texts.back(), text_line(vp.right, vp.bottom, RIGHT_TEXT, BOTTOM_TEXT,
                                        DEFAULT_FONT, 1, CYAN, "Click anywhere..."));
      EXPECT_EQ(getcolor(), WHITE);
    } else {
      ASSERT_GE(texts.size(), 2u);
      const int upper = static_cast<int>(vp.bottom - 1.5 * textheight("xY"));
      EXPECT_EQ(texts[texts.size() - 2], text_line(vp.right, upper, RIGHT_TEXT, BOTTOM_TEXT,
                                                   DEFAULT_FONT, 1, RED, " No Mouse Driver"));
      EXPECT_EQ(texts.back(), text_line(vp.right, vp.bottom - 2, RIGHT_TEXT, BOTTOM_TEXT,
                                        DEFAULT_FONT, 1, RED, " Press any Key  "));
      EXPECT_EQ(getpixel(vp.right, vp.bottom), RED);
      EXPECT_EQ(getcolor(), RED);
    }
  }
}
