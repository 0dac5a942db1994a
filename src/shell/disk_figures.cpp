#include "shell/disk_figures.h"

#include "command/command_io.h"
#include "platform/cp437.h"

namespace qb {

Result<std::vector<DiskFigures>> ReadDiskFigures(Catalog& catalog) {
  // The disk table holds free space only as the lists show it (4 digits);
  // the slots hold the number.
  QB_TRY_ASSIGN(const std::vector<DiskSlot> slots, catalog.ReadSlots());
  std::vector<DiskFigures> figures;
  std::size_t next = 0;
  for (const DiskSlot& slot : slots) {
    if (slot.IsFree() || next >= catalog.disks().size()) continue;
    const DiskRecord& disk = catalog.disks()[next++];
    figures.push_back({&disk, Cp437ToUtf8(WithoutTrailingBlanks(disk.diskName)), slot.freeK});
  }
  return figures;
}

std::string DiskFiguresLine(const DiskFigures& figures) {
  return figures.name + '\t' +
         (figures.freeK < 0 ? std::string("?") : std::to_string(figures.freeK)) + '\t' +
         std::to_string(figures.disk->fileCount);
}

}  // namespace qb
