// A session on its main screen, ready for the Configuration menu's commands.
#pragma once

#include <initializer_list>
#include <string>

#include "app/command_loop.h"
#include "support/session_fixture.h"

namespace qb::test {

class ConfigTest : public SessionTest {
 protected:
  void SetUp() override {
    UseNewCatalog("TEST.QX7", 10);
    // What the start-up computes and starts.
    session.menuAttribute = session.settings.colors.menuPair.attribute();
    session.dialogAttribute = session.settings.colors.dialogPair.attribute();
    console.SetupClock(0, 1, 9, 1, 56, session.menuAttribute, 1);
    console.SwitchClock(true);
    PaintMainScreen(session);
  }

  // Queues keys: text characters as typed, or special keys.
  void Keys(std::initializer_list<Key> keys) {
    for (Key k : keys) term.Press(k);
  }

  // Runs a command on the scripted keys; true when it was still waiting for
  // one when they ran out (the screen shows that moment), false when it ended.
  bool Run(void (*command)(Session&)) {
    return RunUntilKeysRunOut([&] { command(session); });
  }

  // The three text lines of the main screen's message box.
  std::string MessageText() { return Text(16, 39, 74) + Text(17, 39, 74) + Text(18, 39, 74); }

  // The whole prompt line of the dialog box on row 24.
  std::string PromptLine() { return Text(24, 2, 79); }

  // Columns first..last of a row carry one attribute.
  ::testing::AssertionResult AttrsAre(int row, int first, int last, std::uint8_t attr) {
    for (int c = first; c <= last; ++c) {
      if (AttrAt(row, c) != attr) {
        return ::testing::AssertionFailure() << "row " << row << " column " << c << ": "
                                             << int(AttrAt(row, c)) << " not " << int(attr);
      }
    }
    return ::testing::AssertionSuccess();
  }
};

}  // namespace qb::test
