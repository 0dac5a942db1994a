#include "catalog/rebuild_catalog.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "catalog/catalog_files.h"
#include "catalog/catalog_format.h"
#include "catalog/home_file.h"
#include "platform/cleanup.h"
#include "platform/file_commit.h"

namespace qb {

namespace {

constexpr std::size_t kDisksPerWriteBack = 64;

RebuildResult Failed(RebuildFailure failure, CatalogResult detail) {
  return {failure, std::move(detail)};
}

CatalogResult HostFailure(const std::string& name, int error) {
  return {CatalogStatus::kWriteFailed, error,
          "Unable to write database " + name + " (" + std::strerror(error) + ")."};
}

// Copies one disk: its entries to the end of the new file, each comment
// right after the list and pointed at from its entry, in one write; the slot
// is written last, once everything it points at is in the file.
// list and copies are scratch space kept from disk to disk.
CatalogResult CopyDisk(Catalog& source, Catalog& target, const DiskSlot& disk, int slotNumber,
                       std::string& list, std::vector<NewFileEntry>& copies) {
  // Copies into the scratch space: the comments are read through the same
  // window as the list.
  Result<std::string_view> view = source.ViewFileList(disk.listPos, disk.fileCount);
  if (!view) return AsCatalogResult(view.TakeError());
  list.assign(*view);
  copies.resize(list.size() / kFileEntrySize);
  for (std::size_t k = 0; k < copies.size(); ++k) {
    const char* entry = &list[k * kFileEntrySize];
    copies[k].name.assign(entry, kFileNameSize);
    const std::int32_t commentPos = GetInt32(entry + kFileNameSize);
    if (commentPos <= 0) {
      copies[k].comment.reset();
      continue;
    }
    Result<std::string_view> comment = source.ViewComment(commentPos);
    if (!comment) return AsCatalogResult(comment.TakeError());
    if (copies[k].comment)
      copies[k].comment->assign(*comment);
    else
      copies[k].comment.emplace(*comment);
  }
  std::int32_t listPos = 0;
  if (CatalogResult r = target.AppendFileList(copies, listPos); !r.ok()) return r;
  // Any negative free space is simply unknown.
  const std::int16_t freeK = disk.freeK < 0 ? std::int16_t{-1} : disk.freeK;
  return target.WriteDiskSlot(target.SlotPosition(slotNumber), disk.diskName, listPos,
                              disk.fileCount, freeK);
}

// WriteRebuiltCatalog with the scratch catalog in folder.
RebuildResult WriteRebuiltCatalogIn(Catalog& source, Catalog& built, int slots,
                                    const std::string& folder, const RebuildStarted& started) {
  built.Close();
  if (!source.isOpen())
    return Failed(RebuildFailure::kLoad, {CatalogStatus::kNotOpen, 0, "No database is open."});
  // The slots themselves, not the disk table: the table's free-space text
  // keeps only 4 digits of larger figures.
  Result<std::vector<DiskSlot>> slotTable = source.ReadSlots();
  if (!slotTable) return Failed(RebuildFailure::kLoad, AsCatalogResult(slotTable.TakeError()));
  std::vector<DiskSlot> disks;
  for (const DiskSlot& slot : *slotTable)
    if (!slot.IsFree()) disks.push_back(slot);
  if (slots < 0 || slots > kMaxCatalogSlots)
    return Failed(RebuildFailure::kCreate,
                  {CatalogStatus::kInvalidArgument, 0, "A database holds 0 to 32767 disks."});
  if (slots < static_cast<int>(disks.size()))
    return Failed(RebuildFailure::kCreate,
                  {CatalogStatus::kInvalidArgument, 0,
                   "Database " + source.name() + " holds more disks than that."});

  if (CatalogResult r = built.CreateScratch(folder, EmptyCatalogBytes(slots)); !r.ok())
    return Failed(
        r.status == CatalogStatus::kInUse ? RebuildFailure::kRefused : RebuildFailure::kCreate, r);
  if (started) started();

  CatalogResult result;
  std::string list;
  std::vector<NewFileEntry> copies;
  for (std::size_t k = 0; result.ok() && k < disks.size(); ++k) {
    result = CopyDisk(source, built, disks[k], static_cast<int>(k) + 1, list, copies);
    // The disk writes while the next lists are copied; the flush at the
    // end then waits for little.
    if ((k + 1) % kDisksPerWriteBack == 0) built.StartWriteBack();
  }
  if (result.ok()) result = built.Flush();
  if (!result.ok()) {
    IgnoreCleanupResult(RemoveFile(ScratchCatalogFile(folder)));
    built.Close();
    return Failed(RebuildFailure::kBuild, result);
  }
  return {};
}

}  // namespace

RebuildResult WriteRebuiltCatalog(Catalog& source, Catalog& built, int slots,
                                  const RebuildStarted& started) {
  return WriteRebuiltCatalogIn(source, built, slots, source.home(), started);
}

RebuildResult RebuildCatalog(Catalog& catalog, int slots, const RebuildStarted& started) {
  if (!catalog.isOpen())
    return Failed(RebuildFailure::kLoad, {CatalogStatus::kNotOpen, 0, "No database is open."});
  if (IsScratchName(catalog.name()))
    return Failed(
        RebuildFailure::kRefused,
        {CatalogStatus::kInvalidArgument, 0,
         "Database " + catalog.name() + " is the scratch file of a rebuild; switch to another."});
  if (CatalogResult r = catalog.CheckOwned(); !r.ok()) return Failed(RebuildFailure::kRefused, r);
  Catalog built;
  // Beside the catalog's file, which a link in the home may lead to: the
  // new file then takes its place and the link stays.
  const std::string folder = catalog.FileFolder();
  if (RebuildResult r = WriteRebuiltCatalogIn(catalog, built, slots, folder, started); !r.ok())
    return r;
  if (CatalogResult r = catalog.ReplaceWith(built); !r.ok()) {
    if (!catalog.isOpen()) return Failed(RebuildFailure::kLoad, r);
    IgnoreCleanupResult(RemoveFile(ScratchCatalogFile(folder)));
    return Failed(RebuildFailure::kBuild, r);
  }
  return {};
}

RebuildResult ConvertCatalog(const std::string& home, const std::string& source,
                             const std::string& target, const RebuildStarted& started) {
  if (std::string why = UnusableCatalogName(target); !why.empty())
    return Failed(RebuildFailure::kCreate, {CatalogStatus::kInvalidArgument, 0, why});
  const std::string targetPath = HomeFile(home, target);
  if (CatalogFileExists(home, target))
    return Failed(RebuildFailure::kCreate,
                  {CatalogStatus::kExists, EEXIST, "Database " + target + " already exists."});

  Catalog built;
  {
    Catalog old;
    if (CatalogResult r = old.Load(home, source, false); !r.ok())
      return Failed(RebuildFailure::kLoad, r);
    if (RebuildResult r = WriteRebuiltCatalog(old, built, old.capacity(), started); !r.ok())
      return r;
  }
  // The scratch file keeps its lock until it has its new name.
  const std::string scratchPath = ScratchCatalogFile(home);
  if (int err = MoveToNewName(scratchPath, targetPath)) {
    IgnoreCleanupResult(RemoveFile(scratchPath));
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
