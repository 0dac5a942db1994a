// Wires the real terminal to the program.
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/console.h"
#include "platform/tty_terminal.h"

namespace {

// TEMPORARY, until the application core exists: a terminal check that shows a
// frame, the colours and glyphs, and the (character, scan) codes of the keys as
// they arrive; Esc ends it. The integrator replaces this with the command loop.
void RunTerminalCheck(qb::Console& console) {
  using namespace qb;
  Screen& s = console.screen();
  TextColor(s, 7, 0);
  ClearScreen(s);
  WriteText(s, " QuillBox 7.00" + std::string(66, ' '), 1, 1, 0x70);
  console.SetupClock(0, 1, 9, 1, 56, 0x70, 1);
  console.SwitchClock(true);

  constexpr int kTop = 4, kLeft = 10, kBottom = 20, kRight = 71, kFrame = 0x1F;
  const std::string inner(kRight - kLeft - 1, ' ');
  WriteText(s, "\xC9" + std::string(inner.size(), '\xCD') + "\xBB", kTop, kLeft, kFrame);
  for (int r = kTop + 1; r < kBottom; ++r) WriteText(s, "\xBA" + inner + "\xBA", r, kLeft, kFrame);
  WriteText(s, "\xC8" + std::string(inner.size(), '\xCD') + "\xBC", kBottom, kLeft, kFrame);
  WriteText(s, " Terminal check ", kTop, 33, 0x1E);
  WriteText(s, "Glyphs: \x01\x02\x03\x04\x05\x06 \x10\x11\x1E\x1F \xB0\xB1\xB2\xDB \xDA\xC4\xBF\xB3 \xE0\xE1\xE3 \xF8\xFB\x7F",
            6, 13, kFrame);
  WriteText(s, "Colours:", 8, 13, kFrame);
  for (int c = 0; c < 16; ++c) {
    WriteText(s, "\xDB\xDB", 8, 22 + 2 * c, MakeAttribute(c, 0));
    WriteText(s, "  ", 9, 22 + 2 * c, MakeAttribute(15, c));
  }
  WriteText(s, "Keys:", 11, 13, kFrame);
  WriteText(s, "Insert:", 13, 13, kFrame);
  WriteText(s, "Cursor:", 15, 13, kFrame);
  WriteText(s, "Press keys to see their (character, scan) codes; Esc ends.", 18, 12, kFrame);

  std::deque<std::string> recent;
  for (;;) {
    const bool insert = console.GetLockKeys().insert;
    WriteText(s, insert ? "On " : "Off", 13, 22, kFrame);
    ShowCursor(s);
    Locate(s, 15, 22);
    s.cursor().tall = insert;
    const Key key = console.WaitKey();
    if (key == kKeyEsc) break;
    recent.push_back(std::to_string(key.ch) + "/" + std::to_string(key.scan));
    if (recent.size() > 6) recent.pop_front();
    std::string line;
    for (const std::string& k : recent) line += k + " ";
    line.resize(48, ' ');
    WriteText(s, line, 11, 22, kFrame);
  }
  console.SwitchClock(false);
  WriteText(s, std::string(inner.size(), ' '), 18, kLeft + 1, kFrame);
  WriteText(s, "The terminal check has ended.", 18, 12, kFrame);
  console.Present();
}

}  // namespace

int main(int argc, char** argv) {
  const qb::CommandLine options =
      qb::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  switch (options.action) {
    case qb::CommandLine::Action::kHelp:
      std::fputs(qb::HelpText().c_str(), stdout);
      return 0;
    case qb::CommandLine::Action::kVersion:
      std::printf("%s\n", qb::kVersionText);
      return 0;
    case qb::CommandLine::Action::kError:
      std::fprintf(stderr, "quillbox: %s\n%s", options.error.c_str(), qb::UsageText().c_str());
      return 2;
    case qb::CommandLine::Action::kRun:
      break;
  }

  std::string error;
  auto terminal = qb::TtyTerminal::Open({}, error);
  if (!terminal) {
    std::fprintf(stderr, "quillbox: %s\n", error.c_str());
    return 1;
  }
  qb::Console console(*terminal);
  RunTerminalCheck(console);
  return 0;
}
