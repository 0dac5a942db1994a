// A new file on a FAT volume being written. Its data goes into free clusters
// taken first fit as it grows, while the table and the directory stay as
// they were: until Commit nothing on the volume names those clusters, so a
// writer given up (or an image left behind midway) has nothing to undo.
// Commit enters the chain into every FAT copy, the free-cluster summary,
// and the directory entry last; an older file of the name gives up its
// clusters only once the new entry stands in its place. When a step of
// Commit fails, the steps before it are undone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/drive_backend.h"
#include "platform/fat_boot.h"
#include "platform/fat_dir.h"
#include "platform/fat_table.h"

namespace qb {

class FatDevice;

class FatFileWriter final : public FileWriter {
 public:
  // folder is the first cluster of the directory the file goes into (0:
  // the root); name the entry's stored name.
  FatFileWriter(std::shared_ptr<FatDevice> device, std::shared_ptr<FatTable> fat,
                const FatGeometry& geometry, std::uint32_t folder, const FatName& name);
  ~FatFileWriter() override;
  FatFileWriter(const FatFileWriter&) = delete;
  FatFileWriter& operator=(const FatFileWriter&) = delete;

  // Whether the file can go in at all, as Commit will see it: 0; 5 when the
  // name belongs to a folder, a read-only, hidden or system file, or when
  // the directory is full and cannot grow (the fixed root, or a folder of
  // the most entries DOS allows); the code of a damaged directory or of an
  // older file's broken chain, whose clusters could not be freed safely.
  [[nodiscard]] int Check();
  // Whether a new file of its name takes the place of the entry in slot
  // (giving up its clusters), as DOS replaces a file; a folder, and a
  // read-only, hidden or system file, stay.
  static bool Replaces(const FatSlot& slot);

  // 0; 31 when the volume is full or the file would pass 4 GB; the device's
  // code when a write fails. After a failure every call gives it again.
  [[nodiscard]] int Write(const char* data, std::size_t size) override;
  [[nodiscard]] int Commit(const FileTime& time) override;

 private:
  // Where the entry goes: the directory's slots and the slot of an older
  // file of the name, or a free slot, or neither (the directory must grow).
  struct Place {
    std::vector<FatSlot> slots;
    std::optional<std::size_t> olderSlot;
    std::vector<std::uint32_t> olderChain;
    std::optional<std::size_t> freeSlot;
  };
  [[nodiscard]] int Find(Place& place);
  [[nodiscard]] int Enter(const FileTime& time);
  // Adds a zeroed cluster to the directory; its first slot becomes free.
  [[nodiscard]] int Grow(Place& place);
  FatSlot Entry(const Place& place, const FileTime& time) const;

  // Changes that Commit undoes when a later step fails.
  [[nodiscard]] int SetLogged(std::uint32_t cluster, std::uint32_t value);
  void LogSlot(const std::vector<FatSlot>& slots, std::size_t index);
  // 0 or the first code of a change that could not be put back.
  [[nodiscard]] int Undo();

  std::shared_ptr<FatDevice> device_;
  std::shared_ptr<FatTable> fat_;
  FatGeometry geometry_;
  std::uint32_t folder_;
  FatName name_;

  std::vector<std::uint32_t> chain_;
  std::uint32_t size_ = 0;
  std::uint32_t grown_ = 0;  // a directory cluster taken by Commit
  int failure_ = 0;
  bool committed_ = false;

  struct Change {
    std::uint32_t cluster = 0;  // a FAT entry and its old value, or
    std::uint32_t old = 0;
    std::optional<FatSlot> slot;  // a directory slot as it was
  };
  std::vector<Change> undo_;
  std::optional<FatTable::FreeSummary> summary_;  // as it was, once Commit changed it
};

}  // namespace qb
