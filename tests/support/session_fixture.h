// A whole program session in-process: a temporary home, the headless
// terminal, the console, the DOS services and the session state.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "command/session.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/home.h"
#include "platform/temp_folder.h"
#include "support/headless_terminal.h"
#include "support/step_terminal.h"

namespace qb::test {

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    dos.SetProgramPath(ProgramPathIn(home));
    session.programDir = home + "/";
  }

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

  std::string Row(int row) const { return ScreenRow(console.screen(), row); }
  std::string Text(int row, int first, int last) const {
    return ScreenText(console.screen(), row, first, last);
  }
  std::uint8_t AttrAt(int row, int column) const { return console.screen().At(row, column).attr; }

  qb::TempFolder temp;  // not the catalog tests' test::TempFolder
  std::string home = temp.MakeFolder("home");
  StepTerminal term;  // a test can act just before a given key is read
  Console console{term};
  DosServices dos;
  Session session{console, dos};
};

}  // namespace qb::test
