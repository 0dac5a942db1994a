#include "app/startup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "catalog/catalog_files.h"
#include "command/catalog_dialogs.h"
#include "command/command_io.h"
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

// Why the start-up could not go on, for the fatal notice: empty for a full
// disk, which the notice names itself.
std::string FailureReason(const CatalogResult& result) {
  if (result.error == ENOSPC || result.error == EDQUOT || result.error == EFBIG) return {};
  if (result.error != 0) return std::strerror(result.error);
  std::string text = WithoutTrailingBlanks(result.message);
  if (!text.empty() && text.back() == '.') text.pop_back();
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

void FatalEnd(Session& session, const std::string& reason) {
  Screen& screen = session.console.screen();
  ClearScreen(screen);
  session.console.Warn();
  const std::string text = "Unable to open existing database or create new one -- " +
                           (reason.empty() ? std::string("probable disk full") : reason) +
                           ".  QUILLBOX must terminate.";
  MessageBox(screen, StandardMessageBoxTop(text), kMessageBoxLeft, kMessageBoxBottom,
             kMessageBoxRight, kBorderDouble, session.settings.colors.dialogPair, kNoShadow, text);
  session.console.SwitchClock(false);
  session.console.Present();
}

// A damaged EMPTY.QX7 is kept under a free name and made afresh: it is the
// catalog every user works in who never made another, and the start-up has
// nothing else to go on with.
bool KeepDamagedEmptyCatalog(Session& session, const CatalogResult& damaged, std::string& reason) {
  int error = 0;
  const std::string kept = KeepUnderFreeName(session.programDir, kEmptyCatalogName, error);
  if (kept.empty()) {
    AppendMessage(session, damaged.message);
    reason = std::string(kEmptyCatalogName) + " is damaged and cannot be kept (" +
             std::strerror(error) + ")";
    return false;
  }
  // "Database EMPTY.QX7 is damaged: why." becomes "...: why; kept as EMPTY.D01."
  std::string said = WithoutTrailingBlanks(damaged.message);
  if (!said.empty() && said.back() == '.') said.pop_back();
  AppendMessage(session, " " + said + "; kept as " + kept + ".");
  return true;
}

// Opens EMPTY.QX7 in place of the configured catalog: the one already in the
// home when there is one that loads, else a new one. reason says why not.
bool OpenEmptyCatalog(Session& session, std::string& reason) {
  session.settings.catalogName = std::string(kEmptyCatalogName);
  const auto load = [&] {
    const CatalogResult loaded =
        session.catalog.Load(session.programDir, session.settings.catalogName);
    if (!loaded.ok()) session.console.Warn();
    return loaded;
  };
  if (session.dos.FileExists(session.programDir + std::string(kEmptyCatalogName)) == dos::kTrue) {
    const CatalogResult loaded = load();
    if (loaded.ok()) return true;
    if (loaded.status != CatalogStatus::kDamaged) {
      AppendMessage(session, loaded.message);
      reason = FailureReason(loaded);
      return false;
    }
    if (!KeepDamagedEmptyCatalog(session, loaded, reason)) return false;
  }
  MessageBox(session.console.screen(), kMessageBoxTop, kMessageBoxLeft, kMessageBoxBottom,
             kMessageBoxRight, kBorderDouble, session.settings.colors.dialogPair, kNoShadow,
             " Creating database " + std::string(kEmptyCatalogName) + " ...");
  session.console.Present();
  if (CatalogResult created; !CreateCatalogReporting(session, std::string(kEmptyCatalogName),
                                                     kEmptyCatalogSlots, &created)) {
    reason = FailureReason(created);
    return false;
  }
  const CatalogResult loaded = load();
  if (loaded.ok()) return true;
  AppendMessage(session, loaded.message);
  reason = FailureReason(loaded);
  return false;
}

bool ChooseCatalog(Session& session, std::string& reason) {
  const std::string& name = session.settings.catalogName;
  // A name that is no plain name of the home is never looked up: it is
  // refused like a missing catalog, and the user learns why.
  if (std::string why = UnusableCatalogName(name); !why.empty()) {
    session.console.Warn();
    AppendMessage(session, why);
    return OpenEmptyCatalog(session, reason);
  }
  const bool exists = session.dos.FileExists(session.programDir + name) == dos::kTrue;
  const bool version7 = !name.empty() && name.back() == '7';
  if (exists && version7) {
    std::string message;
    if (LoadCatalogReporting(session, message)) return true;
    // A damaged catalog is left untouched; the user learns why and works on.
    AppendMessage(session, message);
  }
  if (!OpenEmptyCatalog(session, reason)) return false;
  if (exists && !version7) {
    session.messageLine +=
        "  Use the Convert to V7 format function to convert your old database(s).";
  }
  return true;
}

}  // namespace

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
  name = WithoutTrailingBlanks(name);
  std::string reason;
  if (ChooseCatalog(session, reason)) {
    AppendMessage(session, InUseNotice(session));
    return true;
  }
  FatalEnd(session, reason);
  return false;
}

}  // namespace qb
