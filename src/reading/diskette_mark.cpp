/*
 * Reads a drive's label and volume identity, turning drive failure codes into errors that carry
 * DriveProblem's text.
 */
#include "reading/diskette_mark.h"

#include "platform/text.h"

namespace qb {

namespace {

Error DriveFailed(const DosServices& dos, int code) { return Fail(code, dos.DriveProblem()); }

}  // namespace

Result<std::string> ReadDriveLabel(DosServices& dos, std::string_view root) {
  std::string label(dos::kLabelLength, ' ');
  int length = 0;
  const int result = dos.ReadVolumeLabel(root, label, length);
  // kNoMoreFiles, meaning no label entry, gives an empty label rather than a failure, and so does
  // an all-blank label.
  if (result == dos::kOk) {
    label.resize(dos::kLabelLength, ' ');
    if (label.find_first_not_of(' ') != std::string::npos) return label;
  } else if (result != dos::kNoMoreFiles) {
    return DriveFailed(dos, result);
  }
  return std::string();
}

Result<DisketteMark> ReadDisketteMark(DosServices& dos, std::string_view root) {
  QB_TRY_ASSIGN(const std::string label, ReadDriveLabel(dos, root));
  DisketteMark mark;
  mark.label = WithoutTrailingBlanks(label);
  // A failed label read returns before the volume is identified.
  if (const int rc = dos.IdentifyVolume(root, mark.volume); rc != dos::kOk)
    return DriveFailed(dos, rc);
  return mark;
}

}  // namespace qb
