#include "scan/label_entry.h"

#include <cstdio>

#include "catalog/catalog_format.h"
#include "catalog/name_chars.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "platform/positions.h"
#include "scan/label_writer.h"

namespace qb {

namespace {

constexpr int kWriteTestAttempts = 100;
constexpr int kAnyEntry =
    dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory;

}  // namespace

std::string WriteTestFileName(int attempt) {
  char name[16];
  std::snprintf(name, sizeof name, "QBWT%04d.$$$", attempt % 10000);
  return name;
}

bool DataDiskWritable(Session& session) {
  const std::string root = session.settings.dataDrivePath;
  for (int attempt = 0; attempt < kWriteTestAttempts; ++attempt) {
    const std::string scratch = root + WriteTestFileName(attempt);
    // Taken by a file or folder of the user's: try the next name.
    if (session.dos.FindFirst(scratch, kAnyEntry) == dos::kOk) continue;
    if (session.dos.CreateEmptyFile(scratch) != dos::kOk) return false;
    // The file is ours alone: it did not exist a moment ago.
    return session.dos.DeleteFile(scratch) == dos::kOk;
  }
  return false;
}

LabelEntry EnterDiskLabel(Session& session, std::string_view prompt) {
  for (;;) {
    if (!DataDiskWritable(session)) {
      // A diskette found damaged is refused like a protected one, and says so.
      const std::string& damaged = session.dos.DriveProblem();
      FailCommand(session,
                  !damaged.empty()
                      ? damaged
                      : "This disk is write protected.  Remove write protect and try again.");
      return {};
    }
    const Answer answer = Ask(session, prompt, std::string(kDiskNameSize, '?'));
    if (answer.escaped()) {
      FailCommand(session, "Disk label function cancelled.");
      return {};
    }
    // FAT takes no label that starts with a blank, so leading blanks go; a
    // label of blanks only is an empty one.
    const std::size_t first = answer.text.find_first_not_of(' ');
    if (!answer.entered() || first == std::string::npos) {
      FailCommand(session,
                  "Internal disk label must be at least 1 character long; please re-enter.");
      ShowAtOnce(session, session.messageLine);
      continue;
    }
    const std::string label = UpperCased(answer.text.substr(first));
    if (const int position = CheckNameChars(label); position != 0) {
      FailCommand(session, "Cannot use " + std::string(1, kForbiddenChars[IndexOf(position)]) +
                               " in a disk label.  Please re-enter.");
      ShowAtOnce(session, session.messageLine);
      continue;
    }
    int result = 0;
    SETLABEL(session.dos, session.settings.dataDrivePath.substr(0, 1), label, result);
    return {result != 0, FixedText(label, kDiskNameSize)};
  }
}

}  // namespace qb
