#include "command/disk_label.h"

#include "catalog/catalog_format.h"
#include "command/command_failure.h"
#include "command/command_io.h"

namespace qb {

std::string DataDriveName(const Session& session) {
  return session.settings.dataDrivePath.substr(0, 2);
}

bool PromptForDisk(Session& session) {
  session.messageLine.clear();
  const std::string answer = Ask(session,
                                 " Place a disk in Drive " + DataDriveName(session) +
                                     "; press Return when ready or Esc to quit.",
                                 "?");
  PaintBackground(session, 23, 1, 25, 80);
  return !IsEscape(answer);
}

LabelRead ReadDriveLabel(Session& session, std::string& label) {
  label.assign(kDiskNameSize, ' ');
  int length = 0;
  const int result = session.dos.ReadVolumeLabel(session.settings.dataDrivePath, label, length);
  if (result == dos::kOk) {
    label.resize(kDiskNameSize, ' ');
    if (label.find_first_not_of(' ') != std::string::npos) return LabelRead::kLabel;
  } else if (result != dos::kNoMoreFiles) {
    label.clear();
    return LabelRead::kUnreadable;
  }
  label.clear();
  return LabelRead::kNoLabel;
}

bool ReadDataDiskLabel(Session& session, std::string& label) {
  if (ReadDriveLabel(session, label) != LabelRead::kUnreadable) return true;
  ReportDiskReadError(session);
  return false;
}

bool ReadDisketteMark(Session& session, DisketteMark& mark) {
  std::string label;
  if (ReadDriveLabel(session, label) == LabelRead::kUnreadable) return false;
  mark.label = WithoutTrailingBlanks(label);
  return session.dos.IdentifyVolume(session.settings.dataDrivePath, mark.volume) == dos::kOk;
}

void ReportDiskReadError(Session& session) {
  std::string why = " Disk drive or diskette read error -- unable to add to database.";
  // An image file can say more than a drive can (an archive of several images).
  if (const std::string& problem = session.dos.DriveProblem(); !problem.empty()) {
    why += " " + problem;
  }
  FailCommand(session, why);
  Ask(session,
      " Unable to access disk in " + DataDriveName(session) + "; press Return to continue.", "?");
}

DiskStep AskForDisk(Session& session, const std::string& disk, std::string& label) {
  for (;;) {
    PaintBackground(session, 21, 1, 25, 80);
    const std::string answer = Ask(session,
                                   " Place disk " + disk + " in Drive " + DataDriveName(session) +
                                       "; press Return when ready or Esc to quit.",
                                   "?");
    if (IsEscape(answer)) return DiskStep::kEsc;
    if (!ReadDataDiskLabel(session, label)) return DiskStep::kUnreadable;
    if (!label.empty() && WithoutTrailingBlanks(label) == disk) return DiskStep::kReady;
    session.console.Warn();
  }
}

}  // namespace qb
