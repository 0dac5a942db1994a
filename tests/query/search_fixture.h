// A session over a real catalog file for the search, view and restore tests:
// the catalog is built with the catalog's own operations, keys are scripted
// on a headless terminal, and a test can act (swap a diskette, look at the
// screen) at the moment the program reads a given key.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "command/session.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/temp_folder.h"
#include "support/catalog_fixture.h"
#include "support/headless_terminal.h"
#include "support/step_terminal.h"

namespace qb::test {

class QueryTest : public ::testing::Test {
 protected:
  static constexpr const char* kCatalogName = "TEST.QX7";

  QueryTest() {
    session.programDir = home.path() + "/";
    session.settings.catalogName = kCatalogName;
  }

  // Writes the catalog with the disks in slot order and loads it.
  void MakeCatalog(const std::vector<FixtureDisk>& disks, int slots = 20) {
    ASSERT_TRUE(WriteCatalogFixture(session.catalog, home.path(), kCatalogName, disks, slots).ok());
  }

  const Screen& screen() const { return console.screen(); }
  std::string Text(int row, int first, int last) const {
    return ScreenText(screen(), row, first, last);
  }
  // The prompt of the dialog box on row 24, without its trailing blanks.
  std::string DialogText() const {
    std::string text = Text(24, 2, 79);
    text.erase(text.find_last_not_of(" ░") + 1);
    return text;
  }
  // The list row (top..bottom) whose cell at column is in the highlight colours; 0 if none.
  int CursorRow(int column, int top = 4, int bottom = 17) const {
    const auto highlight = session.settings.colors.dataHighlightPair.attribute();
    for (int r = top; r <= bottom; ++r) {
      if (screen().At(r, column).attr == highlight) return r;
    }
    return 0;
  }
  // True when some screen shown so far held text at row, column.
  bool WasShown(int row, int column, const std::string& text) const {
    for (const Screen& s : term.shown) {
      if (ScreenText(s, row, column, column + static_cast<int>(text.size()) - 1) == text)
        return true;
    }
    return false;
  }
  // The main screen's background pattern over the whole screen.
  void PaintMainScreen() {
    for (int r = 1; r <= kScreenRows; ++r)
      WriteText(console.screen(), std::string(80, '\xB2'), r, 1,
                session.settings.colors.dialogHighlightPair.attribute());
  }
  // n cells of that pattern as the screen text shows them.
  static std::string Pattern(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "▓";
    return out;
  }

  qb::TempFolder home;
  StepTerminal term;
  Console console{term};
  DosServices dos;
  Session session{console, dos};
};

}  // namespace qb::test
