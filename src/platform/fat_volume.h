// A FAT12, FAT16 or FAT32 volume in a disk image file or on a block device,
// as a drive's volume: read in general, written only in the few ways the
// program needs (delete a file, the label, an empty file, a copied file).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/drive_backend.h"
#include "platform/fat_boot.h"
#include "platform/fat_dir.h"
#include "platform/fat_table.h"
#include "platform/volume_sectors.h"

namespace qb {

class FatDevice;

// Opens the FAT volume a file or device holds now. 0; 21 when the path is
// missing; 26 when it holds no FAT volume; 31 for a nonsensical boot sector.
[[nodiscard]] int OpenFatVolume(const std::string& hostPath, std::unique_ptr<Volume>& volume);
// The same over a device already open (a decoded image among them).
[[nodiscard]] int OpenFatVolume(std::shared_ptr<FatDevice> device, std::unique_ptr<Volume>& volume);

class FatVolume final : public Volume, public VolumeSectors {
 public:
  FatVolume(std::shared_ptr<FatDevice> device, const FatGeometry& geometry);

  using Volume::List;
  [[nodiscard]] int List(const DosPath& dir, std::vector<DirEntry>& entries, int& damaged) override;
  [[nodiscard]] int Stat(const DosPath& path, DirEntry& entry) override;
  [[nodiscard]] int OpenFile(const DosPath& file, std::unique_ptr<FileReader>& reader) override;
  [[nodiscard]] int CreateFile(const DosPath& file, std::unique_ptr<FileWriter>& writer) override;
  [[nodiscard]] int CreateEmptyFile(const DosPath& file) override;
  [[nodiscard]] int DeleteFile(const DosPath& file) override;
  [[nodiscard]] int ReadLabel(std::string& label) override;
  [[nodiscard]] int WriteLabel(std::string_view label) override;
  [[nodiscard]] int DeleteLabel() override;
  [[nodiscard]] int FreeSpace(std::uint64_t& bytes) override;
  [[nodiscard]] int Identity(VolumeIdentity& identity) override;
  [[nodiscard]] int Facts(VolumeFacts& facts) override;
  VolumeDamage WriteDamage() const override { return damage_; }
  VolumeSectors* Sectors() override { return this; }

  const SectorLayout& Layout() const override;
  const BadSectorList& BadSectors() const override;
  void NoteBadSectors(const BadSectorList& found) override;
  Result<std::vector<ImageRun>> Runs(const DosPath& path) override;
  Result<std::vector<ImageRun>> FileRuns(std::uint32_t firstCluster, std::uint32_t size) override;
  const DecodedImage* Decoded() const override;

  const FatGeometry& geometry() const { return geometry_; }

 private:
  // A directory read whole: its first cluster (0 = the root) and slots.
  struct Directory {
    std::uint32_t cluster = 0;
    std::vector<FatSlot> slots;
  };
  [[nodiscard]] int ReadDir(std::uint32_t cluster, Directory& dir);
  // Walks every name of path down from the root: 3 when one is missing or
  // no directory.
  [[nodiscard]] int OpenDirectory(const DosPath& path, Directory& dir);
  // The live entries of dir that name files and folders (no label), in
  // order. Damage is left out and counted in damaged: a name no DOS could
  // have written ("." or ".." for a file), a folder whose clusters an
  // earlier folder entry has.
  std::vector<const FatSlot*> Named(const Directory& dir, int& damaged) const;
  // The entry of dir named name; nullptr when there is none.
  const FatSlot* Find(const Directory& dir, const FatName& name) const;
  // Whether a subdirectory's ".." entry names parent (its first cluster).
  bool NamesParent(const Directory& dir, std::uint32_t parent) const;
  // The parent directory and the entry of a path's last name: 2 or 3.
  [[nodiscard]] int Locate(const DosPath& path, Directory& parent, const FatSlot*& slot);
  const FatSlot* FindLabel(const Directory& root) const;
  // Starts a write: 19 at once for a decoded image, which is never
  // written, whatever the write would have found.
  [[nodiscard]] int BeginWrite();
  // Checks, before anything is written, the chains a write involves: those
  // of the folder it writes into and may extend (at folderPath), of the file
  // it frees (freed, at freedPath) and, when it takes clusters, every chain
  // that reaches one the table shows free. 0; 19 with damage_ set when one
  // is damaged; the code of a volume that cannot be read.
  [[nodiscard]] int CheckChains(const DosPath& folderPath, const Directory& folder,
                                const DosPath& freedPath, const FatSlot* freed, bool takesClusters);
  [[nodiscard]] int Refuse(VolumeDamage damage);
  [[nodiscard]] int WriteBootLabel(const FatName& label);
  // The runs of a folder's whole clusters from first (0: the root).
  Result<std::vector<ImageRun>> FolderRuns(std::uint32_t first);
  DirEntry ToDirEntry(const FatSlot& slot) const;

  std::shared_ptr<FatDevice> device_;
  FatGeometry geometry_;
  // Shared with the files being written, which take clusters from it.
  std::shared_ptr<FatTable> fat_;
  VolumeDamage damage_;  // why the last write was refused, if for damage
};

}  // namespace qb
