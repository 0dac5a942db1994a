// A console on the headless terminal, and screen checks shared by the ui tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "support/headless_terminal.h"

namespace qb::test {

class UiTest : public ::testing::Test {
 protected:
  Screen& screen() { return con.screen(); }
  // Covers the screen with varied characters and attributes, so that restores,
  // shadows and stray writes show up cell by cell.
  void PaintPattern() {
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenColumns; ++c)
        screen().Put(r, c,
                     Cell{static_cast<std::uint8_t>('a' + (r * 7 + c) % 26),
                          static_cast<std::uint8_t>(0x10 + (r + c) % 0x60)});
  }
  std::string Text(int row, int first, int last) { return ScreenText(screen(), row, first, last); }
  // Columns first..last of a row, each cell's attribute as two hex digits.
  std::string Attrs(int row, int first, int last) {
    std::string out;
    for (int c = first; c <= last; ++c) {
      static const char* hex = "0123456789ABCDEF";
      const int a = screen().At(row, c).attr;
      out += hex[a >> 4];
      out += hex[a & 15];
    }
    return out;
  }
  static std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }
  // Cells that differ between two screens, as "row,col" texts.
  static std::string Differences(const Screen& a, const Screen& b) {
    std::string out;
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenColumns; ++c)
        if (!(a.At(r, c) == b.At(r, c))) out += std::to_string(r) + "," + std::to_string(c) + " ";
    return out;
  }

  HeadlessTerminal term;
  Console con{term};
};

}  // namespace qb::test
