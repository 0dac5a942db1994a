/*
 * Tests AnsiWriter, which turns a Screen of code page 437 characters and PC attribute bytes into
 * ANSI escape output appended to a string. The first Render sends a full frame. Each later Render
 * sends only the cells, colours and cursor state that differ from what was last sent. Static
 * helpers choose the colour mode and build SGR sequences per mode. Replay, a small terminal that
 * parses the writer's output back into cells, checks in a seeded random run that the output
 * reproduces the 25-by-80 picture and the cursor position after every change.
 */
#include "platform/ansi_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace qb {
namespace {

// Renders a first full frame and returns the writer ready for changes.
std::string Settle(AnsiWriter& writer, Screen& screen) {
  // The returned text is the whole first frame. Most tests drop it, and the cursor tests search
  // it.
  std::string out;
  writer.Render(screen, out);
  return out;
}

TEST(AnsiWriterTest, OneChangedCellSendsOneMoveOneColourAndOneGlyph) {
  AnsiWriter writer(ColorMode::kSixteen);
  Screen screen;
  HideCursor(screen);
  Settle(writer, screen);

  // In attribute 0x1E the low nibble E is the bright yellow foreground, sent as 93, and the high
  // nibble 1 is the blue background, sent as 44. The cursor is hidden, so no cursor move follows
  // the glyph.
  WriteText(screen, "A", 5, 10, 0x1E);
  std::string out;
  writer.Render(screen, out);
  EXPECT_EQ(out, "\x1b[5;10H\x1b[93;44mA");

  // The next cell in the same colours needs neither a move nor a colour.
  WriteText(screen, "B", 5, 11, 0x1E);
  // Render appends to its string, so the buffer must be emptied before the next compare.
  out.clear();
  writer.Render(screen, out);
  EXPECT_EQ(out, "B");
}

TEST(AnsiWriterTest, UnchangedCellsAreNotSent) {
  AnsiWriter writer(ColorMode::kSixteen);
  Screen screen;
  Settle(writer, screen);
  std::string out;
  writer.Render(screen, out);
  EXPECT_EQ(out, "");

  // Changed and changed back before the terminal saw it.
  WriteText(screen, "X", 3, 3, 0x4F);
  WriteText(screen, " ", 3, 3, 0x07);
  writer.Render(screen, out);
  EXPECT_EQ(out, "");

  // Two changes far apart on a row: the cells between are skipped.
  WriteText(screen, "L", 7, 2, 0x07);
  WriteText(screen, "R", 7, 70, 0x07);
  writer.Render(screen, out);
  // After L the terminal cursor is at column 3, so reaching column 70 takes a forward move of 67.
  // The trailing move to row 1 puts the visible cursor back at its default place.
  EXPECT_EQ(out, "\x1b[7;2HL\x1b[67CR\x1b[1H");
}

TEST(AnsiWriterTest, GlyphsAreCodePage437AsUtf8) {
  AnsiWriter writer(ColorMode::kSixteen);
  Screen screen;
  HideCursor(screen);
  Settle(writer, screen);
  // The length is given explicitly so that the zero byte stays part of the string. Starting at
  // column 1 lets the move be written as just "\x1b[2H".
  WriteText(screen, std::string("\xC9\xB0\x01\x00\xFF\x7F", 6), 2, 1, 0x07);
  std::string out;
  writer.Render(screen, out);
  // ╔ ░ ☺, blanks for 0 and 255, ⌂
  EXPECT_EQ(out, "\x1b[2H\xE2\x95\x94\xE2\x96\x91\xE2\x98\xBA  \xE2\x8C\x82");
}

// A from value of -1 means the previous attribute is unknown, so the sequence starts with a reset,
// 0. Eight-colour mode shows a bright foreground with bold (1) and drops the bright background,
// which is why 0x9F and 0x1F look the same there. When the previous attribute is known, only the
// parts that differ are sent; in eight-colour mode 22 turns bold off.
TEST(AnsiWriterTest, AttributesInEachColourMode) {
  struct Case {
    int from;
    std::uint8_t to;
    ColorMode mode;
    const char* sgr;
  };
  const Case cases[] = {
      // yellow on blue
      {-1, 0x1E, ColorMode::kSixteen, "\x1b[0;93;44m"},
      {-1, 0x1E, ColorMode::kEight, "\x1b[0;1;33;44m"},
      {-1, 0x1E, ColorMode::kDirect, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
      // brown is brown, not yellow
      {-1, 0x06, ColorMode::kSixteen, "\x1b[0;33;40m"},
      {-1, 0x06, ColorMode::kDirect, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
      // bit 7: a bright background, never blinking
      {-1, 0x9F, ColorMode::kSixteen, "\x1b[0;97;104m"},
      {-1, 0x9F, ColorMode::kEight, "\x1b[0;1;37;44m"},
      {-1, 0xC1, ColorMode::kDirect, "\x1b[0;38;2;0;0;170;48;2;255;85;85m"},
      // PC order: 1 blue, 2 green, 3 cyan, 4 red, 5 magenta
      {-1, 0x51, ColorMode::kSixteen, "\x1b[0;34;45m"},
      {-1, 0x23, ColorMode::kSixteen, "\x1b[0;36;42m"},
      {-1, 0x34, ColorMode::kSixteen, "\x1b[0;31;46m"},
      // only what changes
      {0x1E, 0x1F, ColorMode::kSixteen, "\x1b[97m"},
      {0x1E, 0x2E, ColorMode::kSixteen, "\x1b[42m"},
      {0x0F, 0x07, ColorMode::kEight, "\x1b[22m"},
      {0x07, 0x0F, ColorMode::kEight, "\x1b[1m"},
      {0x9F, 0x1F, ColorMode::kEight, ""},  // the same on 8 colours
      {0x70, 0x70, ColorMode::kDirect, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    AnsiWriter::AppendAttribute(c.from, c.to, c.mode, out);
    EXPECT_EQ(out, c.sgr) << c.from << " -> " << int{c.to} << " mode " << static_cast<int>(c.mode);
  }
}

// COLORTERM set to truecolor or 24bit gives direct colour whatever the colour count. Otherwise a
// count of 256 or 16 gives sixteen colours, and 8 or -1 gives eight.
TEST(AnsiWriterTest, ColourModeFromEnvironmentAndDescription) {
  struct Case {
    const char* colorterm;
    int colors;
    ColorMode mode;
  };
  for (const Case& c :
       {Case{"truecolor", 8, ColorMode::kDirect}, Case{"24bit", 256, ColorMode::kDirect},
        Case{nullptr, 256, ColorMode::kSixteen}, Case{"", 16, ColorMode::kSixteen},
        Case{"yes", 8, ColorMode::kEight}, Case{nullptr, -1, ColorMode::kEight}}) {
    EXPECT_EQ(ChooseColorMode(c.colorterm, c.colors), c.mode)
        << (c.colorterm ? c.colorterm : "(unset)") << " " << c.colors;
  }
}

TEST(AnsiWriterTest, CursorShapeAndVisibilitySentOnlyWhenTheyChange) {
  AnsiWriter writer(ColorMode::kSixteen);
  Screen screen;
  Locate(screen, 10, 20);
  const std::string first = Settle(writer, screen);
  EXPECT_NE(first.find("\x1b[4 q"), std::string::npos);  // overwrite: underline
  EXPECT_NE(first.find("\x1b[?25h"), std::string::npos);
  // The frame ends with the cursor move (8 bytes), the show sequence (6 bytes) and the mode 2026
  // reset (8 bytes), so the last 22 bytes are compared.
  EXPECT_EQ(first.substr(first.size() - 8 - 14), "\x1b[10;20H\x1b[?25h\x1b[?2026l");

  std::string out;
  // Only the shape changes, so the only thing sent is the block shape.
  screen.cursor().tall = true;  // insert: block
  writer.Render(screen, out);
  EXPECT_EQ(out, "\x1b[2 q");
  out.clear();
  HideCursor(screen);
  writer.Render(screen, out);
  EXPECT_EQ(out, "\x1b[?25l");
  out.clear();
  writer.Render(screen, out);
  EXPECT_EQ(out, "");

  // The Linux console dialect sets the cursor shape with "\x1b[?6c" where DECSCUSR terminals use
  // "\x1b[N q".
  AnsiWriter console(ColorMode::kEight, CursorDialect::kLinuxConsole);
  Screen s2;
  s2.cursor().tall = true;
  EXPECT_NE(Settle(console, s2).find("\x1b[?6c"), std::string::npos);
  EXPECT_EQ(AnsiWriter::CursorShapeReset(CursorDialect::kDecscusr), "\x1b[0 q");
}

TEST(AnsiWriterTest, FullRepaintClearsBeyondThePictureOnALargerTerminal) {
  AnsiWriter writer(ColorMode::kSixteen);
  // The terminal is set to 30 rows by 100 columns, larger than the 25-by-80 picture. Each picture
  // row is cleared from column 81 to its end after an attribute reset, and everything from row 26
  // down is cleared as well.
  writer.SetTerminalSize(30, 100);
  Screen screen;
  const std::string out = Settle(writer, screen);
  EXPECT_NE(out.find("\x1b[1;81H\x1b[0m\x1b[K"), std::string::npos);
  EXPECT_NE(out.find("\x1b[25;81H\x1b[0m\x1b[K"), std::string::npos);
  EXPECT_NE(out.find("\x1b[26H\x1b[0m\x1b[J"), std::string::npos);
}

// A small ANSI terminal, enough to replay the writer's output: cursor moves,
// 16-colour SGR, UTF-8 text with the pending wrap at the right margin.
class Replay {
 public:
  // The terminal starts blank in attribute 0x07 with the cursor at the top left. Rows and columns
  // here are 0-based, while Screen counts from 1.
  Replay() { cells_.assign(kScreenCells, {U' ', 0x07}); }

  // A CSI runs from ESC [ up to its first final byte in 0x40 to 0x7E. Any other byte starts a
  // UTF-8 sequence whose length comes from its lead byte. For example, E2 95 94 gives (0x2 << 12)
  // | (0x15 << 6) | 0x14 = U+2554. Each Render output is fed as a whole.
  void Feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) ++j;
        Csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
        continue;
      }
      char32_t cp = b;
      int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
      if (extra) cp = b & (0x3F >> extra);
      for (std::size_t k = 1; k <= static_cast<std::size_t>(extra); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      i += 1 + static_cast<std::size_t>(extra);
      Print(cp);
    }
  }

  char32_t glyph(int index) const { return cells_[static_cast<std::size_t>(index)].first; }
  std::uint8_t attr(int index) const { return cells_[static_cast<std::size_t>(index)].second; }
  int row() const { return row_; }
  int column() const { return column_; }

 private:
  // Writing in the last column leaves the cursor there and only marks a pending wrap. The next
  // glyph then goes to column 0 of the following row. Glyphs that fall below the last row are
  // dropped, because nothing scrolls.
  void Print(char32_t cp) {
    if (pendingWrap_) {
      pendingWrap_ = false;
      column_ = 0;
      ++row_;
    }
    if (row_ < kScreenRows)
      cells_[static_cast<std::size_t>(row_ * kScreenColumns + column_)] = {cp, attr_};
    if (column_ == kScreenColumns - 1)
      pendingWrap_ = true;
    else
      ++column_;
  }

  // Parameters starting with ? or ending with a space (mode changes and cursor shapes) are
  // ignored. Empty parameters count as 0, and H treats 0 as 1, so "\x1b[2H" lands on row index 1,
  // column 0. Every other CSI, including m, clears a pending wrap. Final bytes other than H, C and
  // m, such as K and J, change nothing.
  void Csi(const std::string& params, char final) {
    std::vector<int> p;
    bool privateMode = !params.empty() && (params[0] == '?' || params.back() == ' ');
    if (privateMode) return;  // modes and cursor shape
    int value = 0;
    bool any = false;
    for (char c : params) {
      if (c == ';') {
        p.push_back(any ? value : 0);
        value = 0;
        any = false;
      } else {
        value = value * 10 + (c - '0');
        any = true;
      }
    }
    p.push_back(any ? value : 0);
    pendingWrap_ = false;
    switch (final) {
      case 'H':
        row_ = std::max(p[0], 1) - 1;
        column_ = (p.size() > 1 ? std::max(p[1], 1) : 1) - 1;
        break;
      case 'C': column_ += std::max(p[0], 1); break;
      case 'm':
        for (int v : p) Sgr(v);
        break;
      default: break;
    }
  }

  // kPc turns an ANSI colour index into PC order. For example, 93 gives kPc[3] = 6, plus 8 for
  // bright, which is foreground 0xE. Codes outside 0, 30 to 37, 40 to 47, 90 to 97 and 100 to 107
  // (bold, 22, 38) are ignored, which is why the replay run uses sixteen-colour mode.
  void Sgr(int v) {
    static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI index -> PC colour
    if (v == 0)
      attr_ = 0x07;
    else if (v >= 30 && v <= 37)
      attr_ = static_cast<std::uint8_t>((attr_ & 0xF0) | kPc[v - 30]);
    else if (v >= 90 && v <= 97)
      attr_ = static_cast<std::uint8_t>((attr_ & 0xF0) | (8 + kPc[v - 90]));
    else if (v >= 40 && v <= 47)
      attr_ = static_cast<std::uint8_t>((attr_ & 0x0F) | (kPc[v - 40] << 4));
    else if (v >= 100 && v <= 107)
      attr_ = static_cast<std::uint8_t>((attr_ & 0x0F) | ((8 + kPc[v - 100]) << 4));
  }

  // The cells are stored row by row as code point and attribute pairs.
  std::vector<std::pair<char32_t, std::uint8_t>> cells_;
  int row_ = 0;
  int column_ = 0;
  bool pendingWrap_ = false;
  std::uint8_t attr_ = 0x07;
};

TEST(AnsiWriterTest, ReplayedOutputReproducesTheScreenThroughManyChanges) {
  // The fixed seed makes every run repeat the same edits, so a failing round can be reproduced.
  std::mt19937 random(2024);
  auto pick = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  AnsiWriter writer(ColorMode::kSixteen);
  Screen screen;
  Replay terminal;
  for (int round = 0; round < 200; ++round) {
    // A few edits: runs of text that wrap at column 80, painted attributes,
    // single cells, every few cells of a row (short gaps between changes), and
    // cells set back to what they were.
    for (int edit = pick(1, 6); edit > 0; --edit) {
      const int row = pick(1, 25);
      const int column = pick(1, 80);
      switch (pick(0, 4)) {
        case 0: {
          // The run is up to 90 random bytes, so a run starting late in a row spills over column
          // 80. The bytes include 0 and 255.
          std::string text(static_cast<std::size_t>(pick(1, 90)), ' ');
          for (char& c : text) c = static_cast<char>(pick(0, 255));
          WriteText(screen, text, row, column, pick(0, 255));
          break;
        }
        case 1:
          // The painted rectangle is clamped to row 25 and column 80.
          PaintAttribute(screen, row, column, std::min(25, row + pick(0, 3)),
                         std::min(80, column + pick(0, 20)), pick(0, 255));
          break;
        case 2:
          WriteText(screen, std::string(1, static_cast<char>(pick(32, 126))), row, column,
                    screen.At(row, column).attr);
          break;
        case 3: {
          // A step of 2 to 5 leaves short gaps of unchanged cells between the changed ones. About
          // one new cell in four gets the plain attribute 0x07.
          const int step = pick(2, 5);
          for (int c = column; c <= 80; c += step) {
            screen.Put(row, c,
                       Cell{static_cast<std::uint8_t>(pick(0, 255)),
                            static_cast<std::uint8_t>(pick(0, 3) == 0 ? 0x07 : pick(0, 255))});
          }
          break;
        }
        default: {
          // The cell is written and then restored, so the round ends with it unchanged.
          const Cell keep = screen.At(row, column);
          WriteText(screen, "#", row, column, 0x4E);
          screen.Put(row, column, keep);
          break;
        }
      }
    }
    Locate(screen, pick(1, 25), pick(1, 80));
    std::string out;
    writer.Render(screen, out);
    terminal.Feed(out);
    for (int i = 0; i < kScreenCells; ++i) {
      ASSERT_EQ(terminal.glyph(i), Cp437ToUnicode(screen.AtIndex(i).ch))
          << "round " << round << " cell " << i;
      ASSERT_EQ(terminal.attr(i), screen.AtIndex(i).attr) << "round " << round << " cell " << i;
    }
    // The replay counts from 0 and the Screen from 1, hence the + 1.
    ASSERT_EQ(terminal.row() + 1, screen.cursor().row) << "round " << round;
    ASSERT_EQ(terminal.column() + 1, screen.cursor().column) << "round " << round;
  }
}

}  // namespace
}  // namespace qb
