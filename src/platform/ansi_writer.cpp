/*
 * Turns the emulated text screen into ANSI escape text for a real terminal. It keeps a copy of
 * what it last sent (shown_), the attribute in force and the cursor's place, shape and visibility,
 * so each Render writes only changed cells inside the screen's damage spans. Invalidate forgets
 * all of that; the next Render then repaints every cell and clears any terminal area beyond the
 * screen, as sized by SetTerminalSize. Colours go out in the mode ChooseColorMode picks, and code
 * page 437 glyphs go out as UTF-8.
 */
#include "platform/ansi_writer.h"

#include <algorithm>
#include <string_view>

#include "platform/cp437.h"

namespace qb {

namespace {

// The UTF-8 bytes of every code's glyph, built once.
const std::array<std::string, 256>& Glyphs() {
  // Built once on first use; a one-byte glyph is what MoveTo may resend instead of a cursor move.
  static const std::array<std::string, 256> glyphs = [] {
    std::array<std::string, 256> g;
    for (int code = 0; code < 256; ++code) {
      AppendUtf8(g[static_cast<std::size_t>(code)],
                 Cp437ToUnicode(static_cast<std::uint8_t>(code)));
    }
    return g;
  }();
  return glyphs;
}

// PC colours count blue, green, red from bit 0; ANSI colours count red, green, blue.
int AnsiIndex(int pcColor) { return ((pcColor & 1) << 2) | (pcColor & 2) | ((pcColor & 4) >> 2); }

void AppendParam(std::string& params, std::string_view p) {
  if (!params.empty()) params += ';';
  params += p;
}

// Gives "38;2;R;G;B" or "48;2;R;G;B"; for colour 9 and selector 38, "38;2;85;85;255".
std::string RgbParams(int selector, Rgb c) {
  return std::to_string(selector) + ";2;" + std::to_string(c.r) + ';' + std::to_string(c.g) + ';' +
         std::to_string(c.b);
}

}  // namespace

ColorMode ChooseColorMode(const char* colorterm, int terminfoColors) {
  if (colorterm != nullptr) {
    const std::string_view ct = colorterm;
    // Only these two COLORTERM values give direct colour; otherwise 16 or more terminfo colours
    // select the 90 and 100 codes for bright colours, and fewer select eight colours with bold for
    // bright text.
    if (ct == "truecolor" || ct == "24bit") return ColorMode::kDirect;
  }
  return terminfoColors >= 16 ? ColorMode::kSixteen : ColorMode::kEight;
}

Rgb PcPaletteRgb(int color) {
  static constexpr std::array<Rgb, 16> kPalette = {{
      {0x00, 0x00, 0x00},
      {0x00, 0x00, 0xAA},
      {0x00, 0xAA, 0x00},
      {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00},
      {0xAA, 0x00, 0xAA},
      {0xAA, 0x55, 0x00},
      {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55},
      {0x55, 0x55, 0xFF},
      {0x55, 0xFF, 0x55},
      {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55},
      {0xFF, 0x55, 0xFF},
      {0xFF, 0xFF, 0x55},
      {0xFF, 0xFF, 0xFF},
  }};
  // Only the low four bits pick the entry, so 17 gives the same colour as 1.
  return kPalette[static_cast<std::size_t>(color & 15)];
}

AnsiWriter::AnsiWriter(ColorMode colors, CursorDialect cursor)
    : colors_(colors), cursorDialect_(cursor) {}

void AnsiWriter::SetTerminalSize(int rows, int columns) {
  termRows_ = rows;
  termColumns_ = columns;
}

void AnsiWriter::Invalidate() {
  shownValid_ = false;
  cursorRow_ = -1;
  attribute_ = -1;
  cursorVisible_ = -1;
  cursorTall_ = -1;
}

void AnsiWriter::AppendAttribute(int from, std::uint8_t to, ColorMode colors, std::string& out) {
  // from is -1 after Invalidate or a cleared area, and no byte equals it, so a full list starting
  // with 0 is then written.
  if (from == to) return;
  const bool all = from < 0;
  const int fg = to & 15;
  const int bg = to >> 4;  // bit 7 is a bright background, never blinking
  const int oldFg = all ? -1 : (from & 15);
  const int oldBg = all ? -1 : (from >> 4);
  std::string params;
  if (all) params = "0";
  switch (colors) {
    case ColorMode::kSixteen:
      // Example: attribute 0x1E has fg 14 and bg 1; 14 is bright with low bits 6, AnsiIndex 3,
      // giving 93, and bg 1 gives 40 plus 4, 44.
      if (fg != oldFg) AppendParam(params, std::to_string((fg < 8 ? 30 : 90) + AnsiIndex(fg & 7)));
      if (bg != oldBg) AppendParam(params, std::to_string((bg < 8 ? 40 : 100) + AnsiIndex(bg & 7)));
      break;
    case ColorMode::kEight: {
      const bool bold = fg >= 8;
      // Brightness is bold (1) and its loss 22; on a full write only bold is ever added, since 0
      // has already cleared it.
      if (all ? bold : bold != (oldFg >= 8)) AppendParam(params, bold ? "1" : "22");
      if (all || (fg & 7) != (oldFg & 7))
        AppendParam(params, std::to_string(30 + AnsiIndex(fg & 7)));
      if (all || (bg & 7) != (oldBg & 7))
        AppendParam(params, std::to_string(40 + AnsiIndex(bg & 7)));
      break;
    }
    case ColorMode::kDirect:
      if (fg != oldFg) AppendParam(params, RgbParams(38, PcPaletteRgb(fg)));
      if (bg != oldBg) AppendParam(params, RgbParams(48, PcPaletteRgb(bg)));
      break;
  }
  if (params.empty()) return;
  out += "\x1b[";
  out += params;
  out += 'm';
}

std::string AnsiWriter::CursorShapeReset(CursorDialect cursor) {
  return cursor == CursorDialect::kLinuxConsole ? "\x1b[?0c" : "\x1b[0 q";
}

void AnsiWriter::MoveTo(int row, int column, std::string& out) {
  if (cursorRow_ == row && cursorColumn_ == column) return;
  if (cursorRow_ == row && cursorColumn_ < column) {
    // A forward move on the same row uses CUF; a gap of one is sent as "\x1b[C" with no count.
    const int gap = column - cursorColumn_;
    // A few unchanged single-byte cells in the colours in force cost less to
    // write again than a cursor move does.
    if (gap <= 3 && shownValid_) {
      const auto& glyphs = Glyphs();
      bool cheap = true;
      for (int c = cursorColumn_; c < column && cheap; ++c) {
        const Cell& cell = shown_[static_cast<std::size_t>(row * kScreenColumns + c)];
        // A cell counts only when shown_ is valid, its attribute is the one in force and its glyph
        // is one byte, so resending it changes nothing visible.
        cheap = cell.attr == attribute_ && glyphs[cell.ch].size() == 1;
      }
      if (cheap) {
        for (int c = cursorColumn_; c < column; ++c) {
          out += glyphs[shown_[static_cast<std::size_t>(row * kScreenColumns + c)].ch];
        }
        cursorColumn_ = column;
        return;
      }
    }
    out += "\x1b[";
    if (gap > 1) out += std::to_string(gap);
    out += 'C';
    cursorColumn_ = column;
    return;
  }
  // Any other move, including one from an unknown place (cursorRow_ -1), is an absolute 1-based
  // position; row 4, column 0 gives "\x1b[5H".
  out += "\x1b[";
  out += std::to_string(row + 1);
  if (column > 0) {
    out += ';';
    out += std::to_string(column + 1);
  }
  out += 'H';
  cursorRow_ = row;
  cursorColumn_ = column;
}

void AnsiWriter::PutCell(int index, Cell cell, std::string& out) {
  AppendAttribute(attribute_, cell.attr, colors_, out);
  attribute_ = cell.attr;
  out += Glyphs()[cell.ch];
  shown_[static_cast<std::size_t>(index)] = cell;
  const int column = index % kScreenColumns;
  // After the last column the terminal may hold the cursor there or wrap at the
  // next character: the next cell is always reached by an explicit move.
  if (column == kScreenColumns - 1) {
    // -1 makes the next MoveTo always write an absolute position.
    cursorRow_ = -1;
  } else {
    cursorColumn_ = column + 1;
  }
}

void AnsiWriter::RenderCursor(const CursorState& cursor, std::string& out) {
  if (!cursor.visible) {
    // After Invalidate the state is -1, so the hide or show sequence is always sent once.
    if (cursorVisible_ != 0) out += "\x1b[?25l";
    cursorVisible_ = 0;
    return;
  }
  const int tall = cursor.tall ? 1 : 0;
  if (cursorTall_ != tall) {
    if (cursorDialect_ == CursorDialect::kLinuxConsole) {
      // The Linux console takes a cursor size through "?Nc"; other terminals take a DECSCUSR
      // shape, 2 a steady block and 4 a steady underline.
      out += tall ? "\x1b[?6c" : "\x1b[?2c";
    } else {
      out += tall ? "\x1b[2 q" : "\x1b[4 q";
    }
    cursorTall_ = tall;
  }
  // The emulated cursor is 1-based and clamped into the screen, so a row of 0 lands on the top
  // row.
  MoveTo(std::clamp(cursor.row, 1, kScreenRows) - 1,
         std::clamp(cursor.column, 1, kScreenColumns) - 1, out);
  if (cursorVisible_ != 1) out += "\x1b[?25h";
  cursorVisible_ = 1;
}

void AnsiWriter::Render(Screen& screen, std::string& out) {
  // Damage is taken on every call, also on a full repaint, which ignores it.
  const auto damage = screen.TakeDamage();
  const bool full = !shownValid_;
  // Terminals that know synchronized output show a full repaint at once.
  if (full) out += "\x1b[?2026h";
  for (int row = 0; row < kScreenRows; ++row) {
    const int first = full ? 0 : damage[static_cast<std::size_t>(row)].first;
    const int last = full ? kScreenColumns - 1 : damage[static_cast<std::size_t>(row)].last;
    for (int column = first; column <= last; ++column) {
      const int index = row * kScreenColumns + column;
      const Cell& cell = screen.AtIndex(index);
      // Inside a damage span, a cell equal to what was last sent is skipped.
      if (!full && cell == shown_[static_cast<std::size_t>(index)]) continue;
      MoveTo(row, column, out);
      PutCell(index, cell, out);
    }
    // On a full repaint, columns right of the screen are cleared with default colours, which
    // leaves the attribute and the cursor place unknown.
    if (full && termColumns_ > kScreenColumns) {
      out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(kScreenColumns + 1) +
             "H\x1b[0m\x1b[K";
      attribute_ = -1;
      cursorRow_ = -1;
    }
  }
  // Likewise every row below the screen is cleared to the end of the display.
  if (full && termRows_ > kScreenRows) {
    out += "\x1b[" + std::to_string(kScreenRows + 1) + "H\x1b[0m\x1b[J";
    attribute_ = -1;
    cursorRow_ = -1;
  }
  shownValid_ = true;
  // Drawn last, since the cell writes have moved the terminal's cursor away from the emulated one.
  RenderCursor(screen.cursor(), out);
  if (full) out += "\x1b[?2026l";
}

}  // namespace qb
