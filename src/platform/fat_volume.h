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
int OpenFatVolume(const std::string& hostPath, std::unique_ptr<Volume>& volume);
// The same over a device already open (a decoded image among them).
int OpenFatVolume(std::shared_ptr<FatDevice> device, std::unique_ptr<Volume>& volume);

class FatVolume final : public Volume, public VolumeSectors {
 public:
  FatVolume(std::shared_ptr<FatDevice> device, const FatGeometry& geometry);

  using Volume::List;
  int List(const DosPath& dir, std::vector<DirEntry>& entries, int& damaged) override;
  int Stat(const DosPath& path, DirEntry& entry) override;
  int OpenFile(const DosPath& file, std::unique_ptr<FileReader>& reader) override;
  int CreateFile(const DosPath& file, std::unique_ptr<FileWriter>& writer) override;
  int CreateEmptyFile(const DosPath& file) override;
  int DeleteFile(const DosPath& file) override;
  int ReadLabel(std::string& label) override;
  int WriteLabel(std::string_view label) override;
  int DeleteLabel() override;
  int FreeSpace(std::uint64_t& bytes) override;
  int Identity(VolumeIdentity& identity) override;
  int Facts(VolumeFacts& facts) override;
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
  int ReadDir(std::uint32_t cluster, Directory& dir);
  // Walks every name of path down from the root: 3 when one is missing or
  // no directory.
  int OpenDirectory(const DosPath& path, Directory& dir);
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
  int Locate(const DosPath& path, Directory& parent, const FatSlot*& slot);
  const FatSlot* FindLabel(const Directory& root) const;
  // Starts a write: 19 at once for a decoded image, which is never
  // written, whatever the write would have found.
  int BeginWrite();
  // Checks, before anything is written, the chains a write involves: those
  // of the folder it writes into and may extend (at folderPath), of the file
  // it frees (freed, at freedPath) and, when it takes clusters, every chain
  // that reaches one the table shows free. 0; 19 with damage_ set when one
  // is damaged; the code of a volume that cannot be read.
  int CheckChains(const DosPath& folderPath, const Directory& folder, const DosPath& freedPath,
                  const FatSlot* freed, bool takesClusters);
  int Refuse(VolumeDamage damage);
  int WriteBootLabel(const FatName& label);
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
