// The catalog loader and record operations over any file. The first input
// byte picks the format (bit 0: the older 17-byte slots, read for
// conversion) and steers the changes; the rest is the catalog file.
//
// Promises checked: a file that loads can be read whole (every list, every
// comment) without a damaged-file answer; an older catalog is never written;
// changes made through the record operations leave a file that loads again,
// with every disk they did not touch as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/rebuild_catalog.h"
#include "fuzz_support.h"
#include "platform/cleanup.h"
#include "platform/file.h"

namespace {

constexpr char kName[] = "FUZZ.QX7";
constexpr char kConverted[] = "CONV.QX7";

struct Disk {
  qb::DiskRecord record;
  std::vector<qb::FileEntry> files;
  std::vector<std::string> comments;
};

// Everything a loaded catalog holds, read through the record operations.
// Lists and comments are checked when they are read: a damaged one answers
// kDamaged, which is as good as refusing the file at load. With damage
// allowed that ends the run for this input (nullopt); otherwise it is a finding.
std::optional<std::vector<Disk>> ReadAll(qb::Catalog& catalog, bool damageAllowed = false) {
  std::vector<Disk> disks;
  auto refused = [&](const auto& read, const char* finding) {
    if (read.ok()) return false;
    if (damageAllowed && qb::StatusOf(read.error()) == qb::CatalogStatus::kDamaged) return true;
    qb::fuzz::Finding(finding);
    return true;
  };
  for (const qb::DiskRecord& record : catalog.disks()) {
    Disk disk{record, {}, {}};
    qb::Result<std::vector<qb::FileEntry>> files =
        catalog.ReadFileList(record.listPos, record.fileCount);
    if (refused(files, "a loaded list cannot be read")) return std::nullopt;
    disk.files = std::move(files).value();
    for (const qb::FileEntry& entry : disk.files) {
      qb::Result<std::string> text = catalog.ReadComment(entry.commentPos);
      if (refused(text, "a loaded comment cannot be read")) return std::nullopt;
      disk.comments.push_back(std::move(text).value());
    }
    disks.push_back(std::move(disk));
  }
  return disks;
}

bool Same(const Disk& a, const Disk& b) {
  if (a.record.diskName != b.record.diskName || a.record.fileCount != b.record.fileCount ||
      a.files.size() != b.files.size() || a.comments != b.comments)
    return false;
  for (std::size_t k = 0; k < a.files.size(); ++k) {
    if (a.files[k].fileName != b.files[k].fileName) return false;
  }
  return true;
}

void CheckReadOnly(qb::Catalog& catalog) {
  std::int32_t entry = 0;
  if (catalog.AppendFileEntry("X", &entry).status != qb::CatalogStatus::kReadOnly)
    qb::fuzz::Finding("an older catalog was written");
  if (catalog.AddDeadEntries(1).status != qb::CatalogStatus::kReadOnly)
    qb::fuzz::Finding("an older catalog was written");
}

// The rebuilt (or converted) file must hold every disk as it was read, in
// slot order, each with its files and comments.
void CheckRebuilt(const std::string& home, const std::string& name,
                  const std::vector<Disk>& expected) {
  qb::Catalog rebuilt;
  if (qb::CatalogResult r = rebuilt.Load(home, name); !r.ok()) {
    std::fprintf(stderr, "%s\n", r.message.c_str());
    qb::fuzz::Finding("the rebuilt catalog does not load");
  }
  const std::vector<Disk> got = ReadAll(rebuilt).value_or(std::vector<Disk>{});
  if (got.size() != expected.size()) qb::fuzz::Finding("the rebuild lost or added disks");
  for (std::size_t k = 0; k < got.size(); ++k) {
    if (!Same(got[k], expected[k]) || got[k].record.freeText != expected[k].record.freeText)
      qb::fuzz::Finding("the rebuild changed a disk");
  }
}

// A byte range [begin, end) of the file, 1-based like catalog positions.
struct Range {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  bool Overlaps(const Range& other) const { return begin < other.end && other.begin < end; }
};

// Where a disk's list and comments lie.
std::vector<Range> RangesOf(const Disk& disk) {
  std::vector<Range> ranges{
      {disk.record.listPos, disk.record.listPos + std::int64_t{16} * disk.record.fileCount}};
  for (std::size_t k = 0; k < disk.files.size(); ++k) {
    const std::int64_t at = disk.files[k].commentPos;
    if (at > 0) ranges.push_back({at, at + 2 + static_cast<std::int64_t>(disk.comments[k].size())});
  }
  return ranges;
}

// True when two records of the file share some bytes without being the same
// record. Only damage makes such a file (the program never writes one); a
// change through one record could break the other, so it must never be
// written to (a rebuild is its repair).
bool RecordsOverlap(const std::vector<Disk>& disks) {
  std::vector<Range> all;
  for (const Disk& disk : disks) {
    for (const Range& r : RangesOf(disk)) {
      if (r.end > r.begin) all.push_back(r);
    }
  }
  std::sort(all.begin(), all.end(), [](const Range& a, const Range& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
  });
  for (std::size_t k = 1; k < all.size(); ++k) {
    const Range& a = all[k - 1];
    const Range& b = all[k];
    if (a.begin == b.begin && a.end == b.end) continue;
    if (b.begin < a.end) return true;
  }
  return false;
}

// A few changes of the kinds the commands make; which ones the input says.
// written receives the ranges of existing bytes they overwrote (appends and
// slot writes aside), deletedName the name of a disk they deleted.
void Change(qb::Catalog& catalog, std::uint8_t steer, std::vector<Range>& written,
            std::string& deletedName) {
  qb::Result<std::vector<qb::DiskSlot>> table = catalog.ReadSlots();
  if (!table.ok()) qb::fuzz::Finding("a loaded slot table cannot be read");
  const std::vector<qb::DiskSlot> slots = std::move(table).ValueOr({});
  // A new disk of two files in the first free slot.
  if (steer & 2) {
    const std::int32_t free = catalog.FindFreeSlot().ValueOr(std::nullopt).value_or(0);
    std::int32_t first = 0;
    if (free != 0 && catalog.AppendFileEntry("NEW.TXT", &first).ok() &&
        catalog.AppendFileEntry("OTHER.DOC").ok()) {
      if (!catalog.WriteDiskSlot(free, "FUZZ DISK", first, 2, 123).ok())
        qb::fuzz::Finding("a new disk could not be put in a free slot");
    }
  }
  // Comments on the first disk's first file: a long one, then a shorter one.
  if ((steer & 4) && !catalog.disks().empty() && catalog.disks()[0].fileCount > 0) {
    const qb::Result<std::vector<qb::FileEntry>> list =
        catalog.ReadFileList(catalog.disks()[0].listPos, 1);
    const qb::Result<std::string> comment = list.ok() ? catalog.ReadComment((*list)[0].commentPos)
                                                      : qb::Result<std::string>(list.error());
    if (comment.ok()) {
      const std::vector<qb::FileEntry>& files = *list;
      const std::string& old = *comment;
      written.push_back({files[0].position, files[0].position + 16});
      if (files[0].commentPos > 0) {
        written.push_back(
            {files[0].commentPos, files[0].commentPos + 2 + static_cast<std::int64_t>(old.size())});
      }
      std::int32_t now = 0;
      if (catalog
              .WriteComment(files[0].position, files[0].commentPos, static_cast<int>(old.size()),
                            std::string(40, 'c'), now)
              .ok()) {
        written.push_back({now, now + 42});
        std::int32_t again = 0;
        qb::fuzz::Exercised(catalog.WriteComment(files[0].position, now, 40, "short", again));
      }
    }
  }
  // The last occupied slot deleted.
  if (steer & 8) {
    for (int k = catalog.capacity(); k >= 1; --k) {
      const qb::DiskSlot& slot = slots[static_cast<std::size_t>(k - 1)];
      if (slot.IsFree()) continue;
      if (catalog.MarkSlotDeleted(catalog.SlotPosition(k)).ok()) {
        deletedName = slot.diskName;
        qb::fuzz::Exercised(catalog.AddDeadEntries(slot.fileCount));
      }
      break;
    }
  }
  // Positions that cannot be meant must be refused.
  if (steer & 16) {
    std::int32_t bogus = 0;
    if (catalog.SetEntryCommentPos(-1, 0).ok() ||
        catalog.WriteComment(-5, 40, 3, "x", bogus).ok() ||
        catalog.WriteDiskSlot(catalog.SlotPosition(1), "BOGUS", 1, 30000, 0).ok() ||
        catalog.WriteDiskSlot(catalog.SlotPosition(catalog.capacity() + 1), "BOGUS", 0, 0, 0).ok())
      qb::fuzz::Finding("a position out of range was written");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t steer = data[0];
  const bool older = (steer & 1) != 0;
  const std::string& home = qb::fuzz::Scratch().path();
  qb::fuzz::WriteWhole(qb::fuzz::Scratch().File(kName), data + 1, size - 1);

  qb::Catalog catalog;
  if (!catalog.Load(home, kName, !older).ok()) return 0;
  catalog.FreePercent();
  std::optional<std::vector<Disk>> read = ReadAll(catalog, true);
  if (!read) return 0;
  std::vector<Disk> before = std::move(*read);
  if (!before.empty()) {
    qb::fuzz::Exercised(catalog.FindDiskSlot(before.back().record.diskName));
  }
  if (older) {
    CheckReadOnly(catalog);
    catalog.Close();
    qb::IgnoreCleanupResult(qb::RemoveFile(qb::fuzz::Scratch().File(kConverted)));
    const qb::RebuildResult converted = qb::ConvertCatalog(home, kName, kConverted);
    if (!converted.ok()) {
      std::fprintf(stderr, "%s\n", converted.detail.message.c_str());
      qb::fuzz::Finding("a loadable older catalog could not be converted");
    }
    CheckRebuilt(home, kConverted, before);
    return 0;
  }
  qb::Catalog built;
  const qb::RebuildResult rebuilt = qb::WriteRebuiltCatalog(catalog, built, catalog.capacity());
  if (!rebuilt.ok()) {
    std::fprintf(stderr, "%s\n", rebuilt.detail.message.c_str());
    qb::fuzz::Finding("a loadable catalog could not be rebuilt");
  }
  built.Close();
  CheckRebuilt(home, std::string(qb::kTempCatalogName), before);
  if (RecordsOverlap(before)) {
    if (catalog.AppendFileEntry("X").ok())
      qb::fuzz::Finding("a catalog whose records share bytes was written to");
    return 0;
  }

  std::vector<Range> written;
  std::string deletedName;
  Change(catalog, steer, written, deletedName);
  if (qb::CatalogResult r = catalog.Reload(); !r.ok()) {
    std::fprintf(stderr, "%s\n", r.message.c_str());
    qb::fuzz::Finding("our own changes made the catalog unloadable");
  }
  std::vector<Disk> after = ReadAll(catalog).value_or(std::vector<Disk>{});
  // Disks keep their order (a new one may sit between them); a disk none of
  // whose bytes were overwritten must be there as it was.
  std::size_t matched = 0;
  bool deletedSkipped = false;
  for (const Disk& disk : before) {
    bool touched = false;
    for (const Range& mine : RangesOf(disk)) {
      for (const Range& w : written) touched = touched || mine.Overlaps(w);
    }
    if (!deletedSkipped && !deletedName.empty() && disk.record.diskName == deletedName &&
        &disk == &before.back()) {
      deletedSkipped = true;
      continue;
    }
    // A touched disk may have changed; it must not claim a later disk that
    // looks the same (a catalog may hold two alike).
    if (touched) continue;
    bool there = false;
    std::size_t probe = matched;
    for (; probe < after.size() && !there; ++probe) there = Same(disk, after[probe]);
    if (there) {
      matched = probe;
    } else {
      qb::fuzz::Finding("a disk the changes did not touch is gone or changed");
    }
  }
  return 0;
}
