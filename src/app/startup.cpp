#include "app/startup.h"

#include <string>

#include "catalog/catalog_dialogs.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace qb {

namespace {

constexpr std::string_view kEmptyCatalogName = "EMPTY.QX7";
constexpr int kEmptyCatalogSlots = 10;

std::string FindProgramDir(const DosServices& dos) {
  std::string path;
  const int length = dos.ProgramPath(path);
  path.resize(static_cast<std::size_t>(length));
  const int slash = RINSTR(path, "/");
  return slash == 0 ? std::string() : path.substr(0, static_cast<std::size_t>(slash));
}

void AppendMessage(Session& session, const std::string& text) {
  if (!session.messageLine.empty() && !text.empty() && text.front() != ' ') {
    session.messageLine += ' ';
  }
  session.messageLine += text;
}

void FatalEnd(Session& session) {
  Screen& screen = session.console.screen();
  ClearScreen(screen);
  session.console.Warn();
  MessageBox(screen, kMessageBoxTop, kMessageBoxLeft, kMessageBoxBottom, kMessageBoxRight,
             kBorderDouble, session.settings.colors.dialogPair, kNoShadow,
             "Unable to open existing database or create new one -- probable disk full.  "
             "QUILLBOX must terminate.");
  session.console.SwitchClock(false);
  session.console.Present();
}

// Opens EMPTY.QX7 in place of the configured catalog: the one already in the
// home when there is one that loads, else a new one.
bool OpenEmptyCatalog(Session& session) {
  session.settings.catalogName = std::string(kEmptyCatalogName);
  std::string reason;
  if (session.dos.FileExists(session.programDir + std::string(kEmptyCatalogName)) == dos::kTrue) {
    if (LoadCatalogReporting(session, reason)) return true;
    AppendMessage(session, reason);
    return false;
  }
  MessageBox(session.console.screen(), kMessageBoxTop, kMessageBoxLeft, kMessageBoxBottom,
             kMessageBoxRight, kBorderDouble, session.settings.colors.dialogPair, kNoShadow,
             " Creating database " + std::string(kEmptyCatalogName) + " ...");
  session.console.Present();
  if (!CreateCatalogReporting(session, std::string(kEmptyCatalogName), kEmptyCatalogSlots)) {
    return false;
  }
  if (LoadCatalogReporting(session, reason)) return true;
  AppendMessage(session, reason);
  return false;
}

bool ChooseCatalog(Session& session) {
  const std::string& name = session.settings.catalogName;
  const bool exists = session.dos.FileExists(session.programDir + name) == dos::kTrue;
  const bool version7 = !name.empty() && name.back() == '7';
  if (exists && version7) {
    std::string reason;
    if (LoadCatalogReporting(session, reason)) return true;
    // A damaged catalog is left untouched; the user learns why and works on.
    AppendMessage(session, reason);
  }
  if (!OpenEmptyCatalog(session)) return false;
  if (exists && !version7) {
    session.messageLine +=
        "  Use the Convert to V7 format function to convert your old database(s).";
  }
  return true;
}

}  // namespace

int RINSTR(std::string_view text, std::string_view pattern) {
  if (pattern.empty() || pattern.size() > text.size()) return 0;
  std::string reversed_text(text);
  std::string reversed_pattern(pattern);
  ReverseString(reversed_text);
  ReverseString(reversed_pattern);
  const std::size_t p = reversed_text.find(reversed_pattern);
  if (p == std::string::npos) return 0;
  return static_cast<int>(text.size()) - static_cast<int>(pattern.size()) - static_cast<int>(p) + 1;
}

bool StartUp(Session& session) {
  Console& console = session.console;
  ClearScreen(console.screen());
  session.programDir = FindProgramDir(session.dos);
  session.settings = ReadSettings(session.programDir);
  const ColorScheme& colors = session.settings.colors;
  session.menuAttribute = colors.menuPair.attribute();
  session.dialogAttribute = colors.dialogPair.attribute();
  console.SetupClock(0, 1, 9, 1, 56, session.menuAttribute, 1);
  console.SwitchClock(true);
  session.settings.printLinesPerPage = session.settings.bodyLinesPerPage + 7;
  std::string& name = session.settings.catalogName;
  name.erase(name.find_last_not_of(' ') + 1);
  if (ChooseCatalog(session)) return true;
  FatalEnd(session);
  return false;
}

}  // namespace qb
