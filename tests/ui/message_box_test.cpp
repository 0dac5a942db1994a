/*
 * Checks message boxes drawn on a painted screen. StandardMessageBox draws a framed, titled,
 * shadowed box at a fixed place, and MessageBox draws one at given coordinates; both word-wrap the
 * text inside. The tests compare the frame, each text line padded to the inner width, the dialog
 * and shadow attributes, and whether cells outside the box's footprint keep the pattern. Other
 * cases pin down how words break, how blanks are dropped, and what happens when a text is longer,
 * or a box narrower, than it fits.
 */
#include "ui/message_box.h"

#include <vector>

#include "ui/window.h"
#include "ui_fixture.h"

namespace qb {
namespace {

using test::UiTest;

constexpr ColorPair kDialog{0, 5};  // attribute 0x50

class MessageBoxTest : public UiTest {};

TEST_F(MessageBoxTest, ZipOptionMessageWrapsOverThreeLines) {
  PaintPattern();
  const Screen before = screen();
  StandardMessageBox(screen(), kDialog,
                     "The option of adding ZIP filenames to the QUILLBOX database is currently"
                     " ENABLED.");
  EXPECT_EQ(Text(15, 37, 77), "╒[Message]" + Repeat("═", 30) + "╕");
  // inner pads a text line to the inner width and adds the side frames, so each row is compared
  // whole.
  auto inner = [](std::string line) {
    line.resize(38, ' ');  // text from column 39, inner columns 38-76
    return "│ " + line + "│";
  };
  EXPECT_EQ(Text(16, 37, 77), inner("The option of adding ZIP filenames"));
  EXPECT_EQ(Text(17, 37, 77), inner("to the QUILLBOX database is"));
  EXPECT_EQ(Text(18, 37, 77), inner("currently ENABLED."));
  EXPECT_EQ(Text(19, 37, 77), "╘" + Repeat("═", 39) + "╛");
  EXPECT_EQ(Attrs(16, 37, 77), Repeat("50", 41));
  // The shadow, and nothing else, reaches row 20 and columns 78-79.
  for (int r = 16; r <= 19; ++r) EXPECT_EQ(Attrs(r, 78, 79), "0808") << r;
  EXPECT_EQ(Attrs(20, 39, 79), Repeat("08", 41));
  // Footprint gives the rectangle that the box and its lower-right shadow may change; every cell
  // outside it must match the snapshot.
  const Rect f = Footprint(16, 38, 18, 76, kShadowLowerRight);
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c) {
      const bool inside = r >= f.top && r <= f.bottom && c >= f.left && c <= f.right;
      if (!inside) {
        EXPECT_EQ(screen().At(r, c), before.At(r, c)) << r << "," << c;
      }
    }
}

TEST_F(MessageBoxTest, Wrapping) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> lines;
  };
  // Lines of at most 10 characters: MessageBox(2, 10, 9, 22).
  const Case cases[] = {
      {"two words", "Hello world", {"Hello", "world"}},
      {"leading blanks are skipped", "   lead", {"lead"}},
      {"blanks at a break are skipped", "aaaa bbbb    cccc", {"aaaa bbbb", "cccc"}},
      {"inner blanks are kept", "one  two", {"one  two"}},
      {"a rest of exactly ten breaks before its last word", "abc defghi", {"abc", "defghi"}},
      {"a single word of exactly ten", "exactlyten", {"exactlyten"}},
      {"a trailing blank shows nothing", "ab ", {"ab"}},
      {"a long word is broken at the width",
       "averyveryverylongword",
       {"averyveryv", "erylongwor", "d"}},
      {"a long word after a short one", "ab averyverylongword", {"ab", "averyveryl", "ongword"}},
      {"empty text", "", {}},
  };
  // Rows 3-8 are all checked, so rows after the last line must be blank; an empty text leaves all
  // six blank.
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console console(t);
    Screen& s = console.screen();
    MessageBox(s, 2, 10, 9, 22, 4, kDialog, kNoShadow, c.text);
    SCOPED_TRACE(c.name);
    for (int row = 3; row <= 8; ++row) {
      const std::size_t i = static_cast<std::size_t>(row - 3);
      std::string want = i < c.lines.size() ? c.lines[i] : "";
      want.resize(12, ' ');  // columns 11-20 hold text; 21 and 22 stay blank
      EXPECT_EQ(" " + want, ScreenText(s, row, 10, 22)) << row;
    }
  }
}

TEST_F(MessageBoxTest, LongTextsRunOnBelowTheBox) {
  MessageBox(screen(), 2, 10, 5, 22, 4, kDialog, kNoShadow, "one two three four five six seven");
  // "one two three" is 13 characters, too many for 10, so the first line stops at "one two".
  EXPECT_EQ(Text(3, 11, 20), "one two   ");
  EXPECT_EQ(Text(4, 11, 20), "three four");
  // The callers size their boxes; a longer text writes over the frame and below.
  EXPECT_EQ(Text(5, 9, 23), "╘═five six════╛");
  EXPECT_EQ(Text(6, 11, 20), "seven     ");
}

TEST_F(MessageBoxTest, TooNarrowABoxStillEnds) {
  // With a single text column, each character goes on its own line, and the call still returns.
  MessageBox(screen(), 2, 10, 6, 11, 4, kDialog, kNoShadow, "ab");
  EXPECT_EQ(Text(3, 11, 11), "a");
  EXPECT_EQ(Text(4, 11, 11), "b");
}

}  // namespace
}  // namespace qb
