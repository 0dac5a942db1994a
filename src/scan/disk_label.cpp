#include "scan/disk_label.h"

#include "catalog/catalog_format.h"
#include "scan/scan_dialogs.h"
#include "ui/input_dialog.h"
#include "ui/window.h"

namespace qb {

bool PromptForDisk(Session& session) {
  session.messageLine.clear();
  const std::string answer = AskUser(session,
                                     " Place a disk in Drive " + DataDriveName(session) +
                                         "; press Return when ready or Esc to quit.",
                                     "?");
  FillArea(session.console.screen(), 23, 1, 25, 80, session.settings.backgroundChar,
           session.settings.colors.dialogHighlightPair);
  return answer.empty() || answer[0] != kAnswerEsc;
}

bool ReadDataDiskLabel(Session& session, std::string& label) {
  label.assign(kDiskNameSize, ' ');
  int length = 0;
  const int result = session.dos.ReadVolumeLabel(session.settings.dataDrivePath, label, length);
  if (result == dos::kNoMoreFiles) {
    label.clear();
    return true;
  }
  if (result > 1) {
    session.console.Warn();
    session.messageLine = " Disk drive or diskette read error -- unable to add to database.";
    AskUser(session,
            " Unable to access disk in " + DataDriveName(session) + "; press Return to continue.",
            "?");
    return false;
  }
  label.resize(kDiskNameSize, ' ');
  // A blank label names no diskette: every such diskette would share one slot.
  if (label.find_first_not_of(' ') == std::string::npos) label.clear();
  return true;
}

}  // namespace qb
