/*
 * Checks that ClockText turns a tick count into exact text, with a leading space for one-digit
 * hours, and how the console's clock, editor options and keys behave on a headless terminal that
 * supplies the time and scripted key presses. In the table, one count far past the others comes
 * back around to just after midnight.
 */
#include <gtest/gtest.h>

#include "platform/clock_text.h"
#include "platform/console.h"
#include "support/headless_terminal.h"

namespace qb {
namespace {

TEST(ClockTextTest, TickTable) {
  struct Case {
    std::uint32_t ticks;
    bool h24, seconds;
    const char* text;
  };
  for (const Case& c :
       {Case{0, false, true, "12:00:00am"}, Case{18, false, true, "12:00:01am"},
        Case{65542, false, true, " 1:00:00am"}, Case{1179720, false, true, " 5:59:59pm"},
        Case{1573039, false, true, "12:00:01am"}, Case{0, true, true, " 0:00:00"},
        Case{1179720, true, true, "17:59:59"}, Case{1179720, false, false, " 5:59pm"},
        Case{1179720, true, false, "17:59"}, Case{TicksAt(12, 30, 5), false, true, "12:30:05pm"}}) {
    EXPECT_EQ(ClockText(c.ticks, ClockLayout{c.h24, c.seconds}), c.text) << c.ticks;
  }
}

TEST(ClockTest, RightAlignedAndBlankedOnce) {
  HeadlessTerminal term;
  term.setTime({17, 59, 59});
  Console con(term);
  con.SetupClock(0, 1, 9, 0, 0, 0x30, 1);
  con.SwitchClock(true);
  con.SwitchClock(true);
  // Switching on twice still draws the clock once. Its ten characters are right-aligned to end in
  // column 79, in the colour passed to SetupClock.
  EXPECT_EQ(ScreenText(con.screen(), 1, 70, 79), " 5:59:59pm");
  EXPECT_EQ(con.screen().At(1, 79).attr, 0x30);
  WriteText(con.screen(), "X", 1, 70, 7);
  // Stopping blanks all ten cells, overwriting whatever was written there in the meantime.
  con.SwitchClock(false);
  EXPECT_EQ(ScreenText(con.screen(), 1, 70, 79), std::string(10, ' '));
  WriteText(con.screen(), "Y", 1, 70, 7);
  con.SwitchClock(false);  // already stopped: the cells stay
  EXPECT_EQ(con.screen().At(1, 70).ch, 'Y');
}

TEST(ConsoleTest, EditorOptionDefaultsAndSetters) {
  HeadlessTerminal term;
  Console con(term);
  EXPECT_EQ(con.GetEditorOptions(), EditorOptions{});
  EXPECT_EQ(con.GetEditorOptions().padChar, 95);
  // The pad character is the unsigned value of the first byte, so 0xB0 reads as 176, and an empty
  // string brings back the default.
  con.SetEditorOptions("\xb0", 0, 0, 0, 1);
  con.SetEditorStart(1, 0);
  EXPECT_EQ(con.GetEditorOptions().padChar, 176);
  EXPECT_EQ(con.GetEditorOptions().startColumn, 1);
  con.SetEditorOptions("", 0, 0, 0, 1);
  EXPECT_EQ(con.GetEditorOptions().padChar, 95);
}

TEST(ConsoleTest, PollNeverWaitsAndInsertToggles) {
  HeadlessTerminal term;
  Console con(term);
  EXPECT_EQ(con.PollKey(), Key{});
  term.Press(Extended(scan::kInsert));
  term.Press(Extended(scan::kLeft));
  EXPECT_EQ(con.PollKey(), Extended(scan::kInsert));
  EXPECT_TRUE(con.GetLockKeys().insert);
  EXPECT_EQ(con.WaitKey(), Extended(scan::kLeft));
  // Once the scripted keys are used up, WaitKey throws instead of blocking.
  EXPECT_THROW(con.WaitKey(), ScriptExhausted);
}

}  // namespace
}  // namespace qb
