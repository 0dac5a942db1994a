/*
 * SETLABEL moves the drive to its root, writes or deletes the label there, and moves back to the
 * saved directory.
 */
#include "scan/label_writer.h"

#include <string>

#include "catalog/catalog_format.h"

namespace qb {

void SETLABEL(DosServices& dos, std::string_view drive, std::string_view label, int& result) {
  if (label.find_first_of("?*") != std::string_view::npos) {
    result = -1;
    return;
  }
  const std::string letter = drive.empty() ? dos.CurrentDrive() : std::string(drive.substr(0, 1));
  std::string saved;
  int length = 0;
  result = dos.CurrentDirectory(letter, saved, length);
  if (result != 0) return;
  saved.resize(static_cast<std::size_t>(length));
  result = dos.ChangeDirectory(letter + ":\\");
  if (result != 0) return;
  result = label.empty() ? dos.DeleteVolumeLabel(letter)
                         : dos.WriteVolumeLabel(letter, FixedText(label, kDiskNameSize));
  // OR-ing keeps a failed return to the saved directory visible in result even after a good label
  // write.
  result |= dos.ChangeDirectory(letter + ":" + saved);
}

}  // namespace qb
