#include "scan/disk_label.h"

#include "catalog/catalog_format.h"
#include "catalog/command_io.h"

namespace qb {

namespace {

// The data drive as prompts name it, such as "A:".
std::string DriveName(const Session& session) {
  return session.settings.dataDrivePath.substr(0, 2);
}

}  // namespace

bool PromptForDisk(Session& session) {
  session.messageLine.clear();
  const std::string answer = Ask(
      session,
      " Place a disk in Drive " + DriveName(session) + "; press Return when ready or Esc to quit.",
      "?");
  PaintBackground(session, 23, 1, 25, 80);
  return !IsEscape(answer);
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
    ReportDiskReadError(session);
    return false;
  }
  label.resize(kDiskNameSize, ' ');
  // A blank label names no diskette: every such diskette would share one slot.
  if (label.find_first_not_of(' ') == std::string::npos) label.clear();
  return true;
}

bool ReadDisketteMark(Session& session, DisketteMark& mark) {
  const std::string& drive = session.settings.dataDrivePath;
  std::string label(kDiskNameSize, ' ');
  int length = 0;
  const int result = session.dos.ReadVolumeLabel(drive, label, length);
  if (result != dos::kOk && result != dos::kNoMoreFiles) return false;
  mark.label = result == dos::kOk ? WithoutTrailingBlanks(label) : std::string();
  return session.dos.IdentifyVolume(drive, mark.volume) == dos::kOk;
}

void ReportDiskReadError(Session& session) {
  session.console.Warn();
  session.messageLine = " Disk drive or diskette read error -- unable to add to database.";
  // An image file can say more than a drive can (an archive of several images).
  if (const std::string& problem = session.dos.DriveProblem(); !problem.empty()) {
    session.messageLine += " " + problem;
  }
  Ask(session, " Unable to access disk in " + DriveName(session) + "; press Return to continue.",
      "?");
}

}  // namespace qb
