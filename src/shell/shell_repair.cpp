// repair: a new catalog from a damaged one, with everything that is whole.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/catalog_files.h"
#include "catalog/catalog_format.h"
#include "catalog/catalog_lock.h"
#include "catalog/home_file.h"
#include "catalog/rebuild_catalog.h"
#include "command/command_io.h"
#include "command/index_upkeep.h"
#include "platform/cleanup.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/file_commit.h"
#include "shell/shell_commands.h"

namespace qb {

namespace {

// One disk as far as it could be read from the damaged file.
struct Salvaged {
  DiskSlot slot;
  std::vector<NewFileEntry> entries;
  int lostEntries = 0;
  int lostComments = 0;
};

// What could not be kept, for the summary and the exit status.
struct Losses {
  int disks = 0;
  int entries = 0;
  int comments = 0;
  int slots = 0;     // slots cut off, disks or free: nobody can tell
  bool all = false;  // the header could not be read

  bool any() const { return all || disks + entries + comments + slots > 0; }
  // "lost 1 disk(s), 2 file(s)": the kinds lost, each counted.
  std::string Summary() const {
    if (all) return "lost everything: the header cannot be read";
    std::string text;
    const auto add = [&text](int count, const char* what) {
      if (count == 0) return;
      text += (text.empty() ? "lost " : ", ") + std::to_string(count) + " " + what;
    };
    add(disks, "disk(s)");
    add(entries, "file(s)");
    add(comments, "comment(s)");
    add(slots, "slot(s) cut off");
    return text;
  }
};

// True when the len bytes at 1-based position pos lie in [dataStart, size].
bool Inside(std::int64_t pos, std::int64_t len, std::int64_t dataStart, std::int64_t size) {
  return pos >= dataStart && len >= 0 && pos - 1 + len <= size;
}

// Reads what is whole in bytes, the damaged file: the disks whose slot is
// whole and whose list starts in the data area, each with the entries that
// are whole, each entry with its comment when that is whole.
std::vector<Salvaged> Salvage(const std::string& bytes, int& capacity,
                              std::vector<std::string>& notes, Losses& losses) {
  std::vector<Salvaged> disks;
  const auto size = static_cast<std::int64_t>(bytes.size());
  capacity = 0;
  if (size < kCatalogHeaderSize) {
    notes.push_back("the header is cut: nothing can be read");
    losses.all = true;
    return disks;
  }
  const std::int16_t declared = GetInt16(bytes.data());
  if (declared < 0) {
    notes.push_back("the slot count is negative: nothing can be read");
    losses.all = true;
    return disks;
  }
  const std::int64_t dataStart = kCatalogHeaderSize + std::int64_t{kDiskSlotSize} * declared + 1;
  capacity = declared;
  for (int i = 0; i < declared; ++i) {
    const std::int64_t at = kCatalogHeaderSize + std::int64_t{kDiskSlotSize} * i;
    if (at + kDiskSlotSize > size) {
      notes.push_back("slots " + std::to_string(i + 1) + " to " + std::to_string(declared) +
                      " are cut off");
      losses.slots = declared - i;
      break;
    }
    Salvaged disk;
    disk.slot = DecodeDiskSlot(bytes.data() + at, true);
    if (disk.slot.IsFree()) continue;
    const std::string name = Cp437ToUtf8(WithoutTrailingBlanks(disk.slot.diskName));
    // An empty list is whole wherever its position points (past the cut
    // too): the disk's name and free space are all it holds.
    const bool listWhole =
        disk.slot.fileCount == 0 ||
        (disk.slot.fileCount > 0 && Inside(disk.slot.listPos, 0, dataStart, size));
    if (!listWhole) {
      notes.push_back("disk " + name + " lost: its list lies outside the file");
      ++losses.disks;
      continue;
    }
    const std::int64_t whole =
        std::max<std::int64_t>((size - (disk.slot.listPos - 1)) / kFileEntrySize, 0);
    const int count = static_cast<int>(std::min<std::int64_t>(disk.slot.fileCount, whole));
    disk.lostEntries = disk.slot.fileCount - count;
    losses.entries += disk.lostEntries;
    for (int k = 0; k < count; ++k) {
      const char* entry = bytes.data() + disk.slot.listPos - 1 + std::int64_t{kFileEntrySize} * k;
      NewFileEntry kept{std::string(entry, kFileNameSize), std::nullopt};
      const std::int32_t commentPos = GetInt32(entry + kFileNameSize);
      if (commentPos > 0) {
        const bool lengthWhole = Inside(commentPos, 2, dataStart, size);
        const std::int16_t length = lengthWhole ? GetInt16(bytes.data() + commentPos - 1) : -1;
        if (length >= 0 && Inside(commentPos + 2, length, dataStart, size)) {
          kept.comment = bytes.substr(static_cast<std::size_t>(commentPos + 1),
                                      static_cast<std::size_t>(length));
        } else {
          ++disk.lostComments;
          ++losses.comments;
        }
      }
      disk.entries.push_back(std::move(kept));
    }
    disks.push_back(std::move(disk));
  }
  return disks;
}

std::string Report(const Salvaged& disk) {
  std::string line = Cp437ToUtf8(WithoutTrailingBlanks(disk.slot.diskName)) + ": kept " +
                     std::to_string(disk.entries.size()) + " file(s)";
  if (disk.lostEntries > 0)
    line += ", lost " + std::to_string(disk.lostEntries) + " (the list is cut)";
  if (disk.lostComments > 0) line += ", lost " + std::to_string(disk.lostComments) + " comment(s)";
  return line;
}

// Writes the salvaged disks as the scratch catalog, built: each list with
// its comments right after it, the disks in their order, then empty slots.
CatalogResult WriteSalvaged(const std::string& home, const std::vector<Salvaged>& disks,
                            int capacity, Catalog& built) {
  const int slots = std::max(capacity, static_cast<int>(disks.size()));
  if (CatalogResult r = built.CreateScratch(home, EmptyCatalogBytes(slots)); !r.ok()) return r;
  std::vector<DiskSlot> table(static_cast<std::size_t>(slots));
  for (std::size_t i = 0; i < disks.size(); ++i) {
    std::int32_t listPos = 0;
    if (CatalogResult r = built.AppendFileList(disks[i].entries, listPos); !r.ok()) return r;
    table[i] = {disks[i].slot.diskName, listPos, static_cast<std::int16_t>(disks[i].entries.size()),
                disks[i].slot.freeK};
  }
  if (CatalogResult r = built.WriteAllSlots(table); !r.ok()) return r;
  return built.Flush();
}

// The index keys of the disks the new catalog holds, as it reads now.
std::vector<CatalogDisk> KeptDisks(const std::string& home, const std::string& name) {
  Catalog kept;
  if (!kept.LoadForReading(home, name).ok()) return {};
  return CatalogIndexKeys(kept).ValueOr({});
}

// The key each salvaged disk's list had in the damaged file, with the
// entries kept: a disk whose list was cut gets another key than its rows
// carry, so they stay stale.
std::vector<CatalogDisk> SalvagedKeys(const std::vector<Salvaged>& disks) {
  std::vector<CatalogDisk> keys;
  keys.reserve(disks.size());
  for (const Salvaged& disk : disks) {
    std::vector<std::string> names;
    names.reserve(disk.entries.size());
    for (const NewFileEntry& entry : disk.entries) names.push_back(entry.name);
    keys.push_back(IndexKeyOf(disk.slot.diskName, names, disk.slot.listPos, disk.slot.freeK));
  }
  return keys;
}

}  // namespace

int ShellRepair(ShellSession& shell, const ShellOptions& options) {
  if (options.operands.size() != 1) {
    ShellProblem("repair", options.operands.empty() ? "missing NEWNAME" : "give one NEWNAME");
    return kShellError;
  }
  const std::string home =
      shell.session().programDir.substr(0, shell.session().programDir.size() - 1);
  std::string target = UpperCased(options.operands[0]);
  if (target.find('.') == std::string::npos) target += ".QX7";
  if (std::string why = UnusableCatalogName(target); !why.empty()) {
    ShellProblem("repair", MessageLine(why));
    return kShellError;
  }
  if (CatalogFileExists(home, target)) {
    ShellProblem("repair", "Database " + target + " already exists; not replaced.");
    return kShellError;
  }
  const std::string& source = shell.catalogName();
  // The damaged file is only read, under the writer's lock, so that no
  // program changes it while it is read.
  File file;
  if (const int err = file.Open(HomeFile(home, source), File::Mode::kRead); err != 0) {
    ShellProblem("repair", "Unable to open database " + source + " (" + std::strerror(err) + ").");
    return kShellError;
  }
  if (LockCatalogFile(file) == CatalogLock::kInUse) {
    ShellProblem("repair", "Database " + source + " is in use by another QuillBox; not read.");
    return kShellError;
  }
  Catalog built;
  Catalog sound;
  std::vector<std::string> notes;
  Losses losses;
  RebuildResult rebuilt;
  std::vector<CatalogDisk> oldKeys;  // of the disks' lists in the damaged file
  if (CatalogResult r = sound.LoadForReading(home, source); r.ok() && sound.CheckSound().ok()) {
    // A sound catalog is copied as Compress writes it.
    oldKeys = CatalogIndexKeys(sound).ValueOr({});
    rebuilt = WriteRebuiltCatalog(sound, built, sound.capacity());
    for (const DiskRecord& disk : sound.disks())
      std::printf("%s: kept %d file(s)\n",
                  Cp437ToUtf8(WithoutTrailingBlanks(disk.diskName)).c_str(), disk.fileCount);
  } else {
    std::string bytes;
    std::int64_t size = 0;
    if (int err = file.Size(size); err == 0) {
      bytes.resize(static_cast<std::size_t>(size));
      err = file.ReadAt(0, bytes.data(), bytes.size());
      if (err != 0) {
        ShellProblem("repair",
                     "Unable to read database " + source + " (" + std::strerror(err) + ").");
        return kShellError;
      }
    }
    int capacity = 0;
    const std::vector<Salvaged> disks = Salvage(bytes, capacity, notes, losses);
    oldKeys = SalvagedKeys(disks);
    rebuilt.detail = WriteSalvaged(home, disks, capacity, built);
    if (!rebuilt.detail.ok()) rebuilt.failure = RebuildFailure::kBuild;
    for (const Salvaged& disk : disks) std::printf("%s\n", Report(disk).c_str());
  }
  for (const std::string& note : notes) std::printf("%s\n", note.c_str());
  if (!rebuilt.ok()) {
    if (built.isOpen()) IgnoreCleanupResult(RemoveFile(ScratchCatalogFile(home)));
    ShellProblem("repair", MessageLine(rebuilt.detail.message));
    return kShellError;
  }
  // The new name is taken only if it is still free.
  if (const int err = MoveToNewName(ScratchCatalogFile(home), HomeFile(home, target)); err != 0) {
    IgnoreCleanupResult(RemoveFile(ScratchCatalogFile(home)));
    ShellProblem("repair", err == EEXIST ? "Database " + target + " already exists; not replaced."
                                         : "Unable to create database " + target + " (" +
                                               std::strerror(err) + ").");
    return kShellError;
  }
  const Status carried =
      CarryIndexRows(home, source, target, KeyChangesOf(oldKeys, KeptDisks(home, target)));
  if (!carried.ok()) {
    ShellProblem("repair",
                 IndexNotWritten(carried.error(), "the disks kept are not indexed in " + target +
                                                      " until they are indexed again"));
  }
  if (losses.any()) std::printf("%s\n", losses.Summary().c_str());
  std::printf("written to %s\n", target.c_str());
  return losses.any() || !carried.ok() ? kShellSome : kShellOk;
}

}  // namespace qb
