// A whole program session in-process: a temporary home (the program's home,
// holding its catalogs and settings), the recording terminal, the console,
// the DOS services and the session state. The fault sweeps build one per
// run; the session tests derive their fixtures from SessionTest.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "command/session.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/home.h"
#include "support/headless_terminal.h"
#include "support/recording_terminal.h"
#include "support/temp_folder.h"

namespace qb::test {

struct SessionWorld {
  SessionWorld() {
    dos.SetProgramPath(ProgramPathIn(home));
    session.programDir = home + "/";
    term.console = &console;
  }
  SessionWorld(const SessionWorld&) = delete;
  SessionWorld& operator=(const SessionWorld&) = delete;

  TempFolder temp;
  std::string home = temp.MakeFolder("home");
  RecordingTerminal term;  // a test can act just before a given key is read
  Console console{term};
  DosServices dos;
  Session session{console, dos};
};

class SessionTest : public ::testing::Test, public SessionWorld {
 protected:
  // Creates programDir/name with the given slots and makes it the open catalog.
  void UseNewCatalog(const std::string& name, int slots) {
    ASSERT_TRUE(CreateCatalog(session.programDir, name, slots).ok());
    session.settings.catalogName = name;
    ASSERT_TRUE(session.catalog.Load(session.programDir, name).ok());
  }

  // Runs body until it ends or waits for a key the script does not have;
  // true when the script ran out (the screen then shows that moment).
  template <typename Body>
  bool RunUntilKeysRunOut(Body body) {
    try {
      body();
    } catch (const ScriptExhausted&) {
      return true;
    }
    return false;
  }

  const Screen& screen() const { return console.screen(); }
  std::string Row(int row) const { return ScreenRow(screen(), row); }
  std::string Text(int row, int first, int last) const {
    return ScreenText(screen(), row, first, last);
  }
  std::uint8_t AttrAt(int row, int column) const { return screen().At(row, column).attr; }

  // The prompt of the dialog box on row 24, without the field's fill.
  std::string DialogText() const {
    std::string text = Text(24, 2, 79);
    text.erase(text.find_last_not_of(" ░") + 1);
    return text;
  }
  // The lines of the standard message box, joined by blanks.
  std::string MessageBoxText() const {
    std::string text;
    for (int row = 16; row <= 18; ++row) {
      std::string line = Text(row, 39, 76);
      line.erase(line.find_last_not_of(' ') + 1);
      if (line.empty()) continue;
      if (!text.empty()) text += " ";
      text += line;
    }
    return text;
  }
  // The list row (top..bottom) whose cell at column is in the highlight colours; 0 if none.
  int CursorRow(int column, int top = 4, int bottom = 17) const {
    const auto highlight = session.settings.colors.dataHighlightPair.attribute();
    for (int r = top; r <= bottom; ++r) {
      if (AttrAt(r, column) == highlight) return r;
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
  void PaintPattern() {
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
};

}  // namespace qb::test
