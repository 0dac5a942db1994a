#include "catalog/rebuild_catalog.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "catalog/catalog_files.h"
#include "catalog/file_commit.h"
#include "catalog/home_file.h"

namespace qb {

namespace {

RebuildResult Failed(RebuildFailure failure, CatalogResult detail) {
  return {failure, std::move(detail)};
}

CatalogResult HostFailure(const std::string& name, int error) {
  return {CatalogStatus::kWriteFailed, error,
          "Unable to write database " + name + " (" + std::strerror(error) + ")."};
}

// Copies one disk: its entries to the end of the new file (without comments),
// then each entry's comment right after the list, pointed at from its entry;
// the slot is written last, once everything it points at is in the file.
CatalogResult CopyDisk(Catalog& source, Catalog& target, const DiskSlot& disk, int slotNumber) {
  std::int32_t listPos = 0;
  if (CatalogResult r = target.EndPosition(listPos); !r.ok()) return r;
  std::vector<FileEntry> entries;
  if (CatalogResult r = source.ReadFileList(disk.listPos, disk.fileCount, entries); !r.ok())
    return r;
  std::vector<std::int32_t> newPositions;
  newPositions.reserve(entries.size());
  for (const FileEntry& entry : entries) {
    std::int32_t position = 0;
    if (CatalogResult r = target.AppendFileEntry(entry.fileName, &position); !r.ok()) return r;
    newPositions.push_back(position);
  }
  std::string text;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (entries[k].commentPos <= 0) continue;
    if (CatalogResult r = source.ReadComment(entries[k].commentPos, text); !r.ok()) return r;
    std::int32_t commentPos = 0;
    if (CatalogResult r = target.WriteComment(newPositions[k], 0, 0, text, commentPos); !r.ok())
      return r;
  }
  // Any negative free space is simply unknown.
  const std::int16_t freeK = disk.freeK < 0 ? std::int16_t{-1} : disk.freeK;
  return target.WriteDiskSlot(target.SlotPosition(slotNumber), disk.diskName, listPos,
                              disk.fileCount, freeK);
}

}  // namespace

RebuildResult WriteRebuiltCatalog(Catalog& source, const std::string& target, int slots,
                                  const RebuildStarted& started) {
  if (!source.is_open())
    return Failed(RebuildFailure::kLoad, {CatalogStatus::kNotOpen, 0, "No database is open."});
  const std::string home = source.home();
  // The slots themselves, not the disk table: the table's free-space text
  // keeps only 4 digits of larger figures.
  std::vector<DiskSlot> slotTable;
  if (CatalogResult r = source.ReadSlots(slotTable); !r.ok())
    return Failed(RebuildFailure::kLoad, r);
  std::vector<DiskSlot> disks;
  for (const DiskSlot& slot : slotTable)
    if (!slot.IsFree()) disks.push_back(slot);
  if (slots < static_cast<int>(disks.size()))
    return Failed(RebuildFailure::kCreate,
                  {CatalogStatus::kInvalidArgument, 0,
                   "Database " + source.name() + " holds more disks than that."});

  const CatalogResult created = CreateCatalog(home, target, slots);
  if (!created.ok()) return Failed(RebuildFailure::kCreate, created);
  if (started) started();

  const std::string path = HomeFile(home, target);
  CatalogResult result;
  {
    Catalog built;
    result = built.Load(home, target);
    for (std::size_t k = 0; result.ok() && k < disks.size(); ++k)
      result = CopyDisk(source, built, disks[k], static_cast<int>(k) + 1);
  }
  if (result.ok()) {
    if (int err = FlushFile(path)) result = HostFailure(target, err);
  }
  if (!result.ok()) {
    RemoveFile(path);
    return Failed(RebuildFailure::kBuild, result);
  }
  return {};
}

RebuildResult RebuildCatalog(Catalog& catalog, int slots, const RebuildStarted& started) {
  if (!catalog.is_open())
    return Failed(RebuildFailure::kLoad, {CatalogStatus::kNotOpen, 0, "No database is open."});
  if (!catalog.readFreeField())
    return Failed(
        RebuildFailure::kCreate,
        {CatalogStatus::kReadOnly, 0, "Database " + catalog.name() + " is open for reading only."});
  const std::string home = catalog.home();
  const std::string name = catalog.name();
  const std::string scratch(kTempCatalogName);
  if (name == scratch)
    return Failed(RebuildFailure::kCreate,
                  {CatalogStatus::kInvalidArgument, 0,
                   "Database " + name + " is the scratch file of a rebuild; switch to another."});
  if (RebuildResult r = WriteRebuiltCatalog(catalog, scratch, slots, started); !r.ok()) return r;

  const std::string scratchPath = HomeFile(home, scratch);
  if (int err = ReplaceWithFile(scratchPath, HomeFile(home, name))) {
    RemoveFile(scratchPath);
    return Failed(RebuildFailure::kBuild, HostFailure(name, err));
  }
  if (CatalogResult r = catalog.Load(home, name); !r.ok()) {
    catalog.Close();
    return Failed(RebuildFailure::kLoad, r);
  }
  return {};
}

RebuildResult ConvertCatalog(const std::string& home, const std::string& source,
                             const std::string& target, const RebuildStarted& started) {
  const std::string targetPath = HomeFile(home, target);
  if (CatalogFileExists(home, target))
    return Failed(RebuildFailure::kCreate,
                  {CatalogStatus::kExists, EEXIST, "Database " + target + " already exists."});

  const std::string scratch(kTempCatalogName);
  {
    Catalog old;
    if (CatalogResult r = old.Load(home, source, false); !r.ok())
      return Failed(RebuildFailure::kLoad, r);
    if (RebuildResult r = WriteRebuiltCatalog(old, scratch, old.capacity(), started); !r.ok())
      return r;
  }
  const std::string scratchPath = HomeFile(home, scratch);
  if (int err = MoveToNewName(scratchPath, targetPath)) {
    RemoveFile(scratchPath);
    if (err == EEXIST)
      return Failed(RebuildFailure::kCreate,
                    {CatalogStatus::kExists, EEXIST, "Database " + target + " already exists."});
    return Failed(RebuildFailure::kBuild, HostFailure(target, err));
  }
  return {};
}

std::string ConvertedName(std::string_view source) {
  std::string name(source);
  if (!name.empty()) name.back() = '7';
  return name;
}

}  // namespace qb
