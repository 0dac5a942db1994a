/*
 * Keeps a database file open and checked: a header holding the slot count and two dead-space
 * counters, a table of that many disk slots, then a data area of file lists and comment records,
 * all addressed by 1-based positions that must fit in 32 bits. Load, LoadForReading, CreateScratch
 * and ReplaceWith each build a fresh Catalog and move it into this one only when ReadTable and
 * Build accept it, so a failure leaves the current catalog as it was. Every write passes
 * CheckWritable, which runs CheckOwned and, once per loaded file, the full CheckContents, and then
 * clears the read window. Reads of lists and comments go through FillWindow, a read-ahead buffer
 * that serves the records that follow.
 */
#include "catalog/catalog.h"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "catalog/catalog_files.h"
#include "catalog/catalog_lock.h"
#include "catalog/home_file.h"
#include "catalog/rounding.h"
#include "platform/cleanup.h"
#include "platform/file_commit.h"

namespace qb {

namespace {

// The file that path leads to: path itself unless it is a link, else the
// path with every link resolved (path when that cannot be found).
std::string LinkedFile(const std::string& path) {
  // lstat looks at path itself, not at what it names, so realpath is only called when path is a
  // link.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  // realpath fills a buffer of PATH_MAX bytes; if it fails, the link's own path is returned.
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

// Slots and entries store positions as 32-bit numbers, so a file larger than this is refused as
// damaged and no append may reach past it.
constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();

// True when the len bytes at 1-based position pos lie inside the data area
// [dataStart, size].
bool InData(std::int64_t pos, std::int64_t len, std::int64_t dataStart, std::int64_t size) {
  // Position pos is 1-based, so the last byte read is pos - 1 + len. With size 100, pos 91 and len
  // 10 the end is 100 and passes; len 11 fails.
  return pos >= dataStart && len >= 0 && pos - 1 + len <= size;
}

// These three host errors are all reported as a full disk.
bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

std::string HostErrorText(int error) {
  // File::kWrongKind is not a host error number, so it gets its own text before strerror is tried.
  if (error == File::kWrongKind) return "not a plain file";
  return IsDiskFull(error) ? std::string("disk full") : std::string(std::strerror(error));
}

}  // namespace

// ---- results -------------------------------------------------------------

CatalogResult Catalog::Damaged(std::string_view reason) const {
  // A damaged result carries error 0: the reason is in the message, which names the catalog.
  return {CatalogStatus::kDamaged, 0,
          "Database " + name_ + " is damaged: " + std::string(reason) + "."};
}

CatalogResult Catalog::ReadError(int error) const {
  return {CatalogStatus::kReadFailed, error,
          "Unable to read database " + name_ + " (" + HostErrorText(error) + ")."};
}

CatalogResult Catalog::WriteError(int error) const {
  return {CatalogStatus::kWriteFailed, error,
          "Unable to write to database " + name_ + " (" + HostErrorText(error) + ")."};
}

CatalogResult Catalog::BadArgument(std::string_view what) const {
  return {CatalogStatus::kInvalidArgument, 0,
          "Database " + name_ + ": " + std::string(what) + " out of range."};
}

// ---- load ----------------------------------------------------------------

CatalogResult Catalog::Load(const std::string& home, const std::string& name, bool readFreeField) {
  // Only a plain name of the home: a name from outside never leads elsewhere.
  if (std::string why = UnusableCatalogName(name); !why.empty() && !IsScratchName(name))
    return {CatalogStatus::kInvalidArgument, 0, why};
  // Everything goes into fresh; *this is only replaced at the end, so any early return keeps the
  // open catalog and its lock. Names that UnusableCatalogName refuses are still let through here
  // when IsScratchName accepts them.
  Catalog fresh;
  fresh.home_ = home;
  fresh.name_ = name;
  // readFreeField chooses read-write with a lock against read-only without one, and is passed on
  // to DecodeDiskSlot for every slot.
  fresh.readFreeField_ = readFreeField;
  fresh.path_ = HomeFile(home, name);
  // The file whose lock this catalog holds is taken over through a second
  // descriptor of the same open file: the lock is never let go in between.
  const bool keepsLock =
      isOpen() && locked_ && readFreeField && readFreeField_ && IsFileAtPath(file_, fresh.path_);
  // Only a reload of the same locked file duplicates the descriptor; every other load opens the
  // path anew.
  int err = keepsLock ? file_.Duplicate(fresh.file_)
                      : fresh.file_.Open(fresh.path_, readFreeField ? File::Mode::kReadWrite
                                                                    : File::Mode::kRead);
  // A missing file is kNotFound, which callers treat apart from other open failures.
  if (err != 0) {
    if (err == ENOENT) return {CatalogStatus::kNotFound, err, "Database " + name + " not found."};
    return {CatalogStatus::kOpenFailed, err,
            "Unable to open database " + name + " (" + HostErrorText(err) + ")."};
  }
  if (keepsLock) {
    fresh.locked_ = true;
  } else if (readFreeField) {
    // The lock is tried but not required: a catalog another program holds still loads, with inUse_
    // set so that CheckOwned refuses every write.
    fresh.locked_ = LockCatalogFile(fresh.file_) == CatalogLock::kHeld;
    fresh.inUse_ = !fresh.locked_;
  }
  // Header and slots are checked before fresh is accepted.
  if (CatalogResult r = fresh.ReadTable(); !r.ok()) return r;
  // The same file as before, already checked and since written only by us
  // (we held its lock all along), need not be checked again.
  std::int64_t size = 0;
  // The earlier check is carried over only for the same locked file that has not shrunk; a smaller
  // file is checked again before its first write.
  if (keepsLock && contentsChecked_ && fresh.file_.Size(size) == 0 && size >= checkedSize_) {
    fresh.contentsChecked_ = true;
    fresh.checkedSize_ = size;
  }
  *this = std::move(fresh);
  return {};
}

// Opens for reading only, with no lock and no scratch name allowed; readOnly_ makes CheckOwned
// refuse writes and Reload return here.
CatalogResult Catalog::LoadForReading(const std::string& home, const std::string& name) {
  if (std::string why = UnusableCatalogName(name); !why.empty())
    return {CatalogStatus::kInvalidArgument, 0, why};
  Catalog fresh;
  fresh.home_ = home;
  fresh.name_ = name;
  fresh.path_ = HomeFile(home, name);
  fresh.readOnly_ = true;
  if (const int err = fresh.file_.Open(fresh.path_, File::Mode::kRead); err != 0) {
    if (err == ENOENT) return {CatalogStatus::kNotFound, err, "Database " + name + " not found."};
    return {CatalogStatus::kOpenFailed, err,
            "Unable to open database " + name + " (" + HostErrorText(err) + ")."};
  }
  // A file that fails ReadTable is refused, and the current catalog stays open.
  if (CatalogResult r = fresh.ReadTable(); !r.ok()) return r;
  *this = std::move(fresh);
  return {};
}

// Reads the header and slot table and builds the disk list; it leaves the lists and comments
// unread.
CatalogResult Catalog::ReadTable() {
  std::int64_t size = 0;
  if (CatalogResult r = FileSize(size); !r.ok()) return r;
  // A file this large could hold positions no slot can name.
  if (size > kMaxPosition) return Damaged("it is too large");
  // Only the header and the slots are read; the lists and comments are
  // checked before the first write (CheckContents) and whenever they are read.
  if (size < kCatalogHeaderSize) return Damaged("it is shorter than its header");
  char header[kCatalogHeaderSize];
  // The header is read at byte offset 0; the 1-based positions start after it at
  // kCatalogHeaderSize + 1.
  if (int err = file_.ReadAt(0, header, sizeof header)) return ReadError(err);
  // The slot count is a 16-bit number, so a catalog holds at most 32767 slots.
  const std::int16_t capacity = GetInt16(header);
  if (capacity < 0) return Damaged("its slot count is negative");
  capacity_ = capacity;
  // The dead-space counters are kept in memory so that FreePercent and AddToCounter need not read
  // them again.
  deadEntries_ = GetInt32(header + kDeadEntriesOffset);
  deadCommentBytes_ = GetInt32(header + kDeadCommentBytesOffset);
  std::string table;
  if (CatalogResult r = ReadSlotTable(table); !r.ok()) return r;
  // The file size is passed so that Build can check that every list lies in the data area.
  return Build(DecodeSlots(table), size);
}

// For a catalog reached through a link this is the folder of the linked file; otherwise the home.
std::string Catalog::FileFolder() const {
  const std::string file = LinkedFile(path_);
  return file == path_ ? home_ : FolderOf(file);
}

// Two paths name the same file when device and inode match those of the open descriptor.
bool Catalog::IsOpenFile(const struct stat& file) const {
  struct stat opened {};
  return isOpen() && ::fstat(file_.fd(), &opened) == 0 && opened.st_dev == file.st_dev &&
         opened.st_ino == file.st_ino;
}

// True only when the catalog was reloaded. A locked catalog still at its path has had no other
// writer, so there is nothing to catch up; a catalog opened without readFreeField_ never reloads
// here.
bool Catalog::CatchUp() {
  if (!isOpen() || !readFreeField_) return false;
  if (locked_ && IsFileAtPath(file_, path_)) return false;
  return Reload().ok();
}

CatalogResult Catalog::CreateScratch(const std::string& home, const std::string& bytes) {
  const std::string name(kTempCatalogName);
  const std::string path = ScratchCatalogFile(home);
  // Every failure below copies this result and adds the host error number.
  const CatalogResult failed{CatalogStatus::kCreateFailed, 0,
                             " Unable to create database--probable disk full."};
  Catalog fresh;
  fresh.home_ = home;
  fresh.name_ = name;
  fresh.path_ = path;
  // Another QuillBox may be writing the scratch file, or just have renamed
  // it to its new catalog: only a file that is still at the scratch name
  // once its lock is held is ours to empty.
  for (int attempt = 0;; ++attempt) {
    // Another program may replace the file between open and lock, so the loop opens, locks and
    // then checks that the path still leads to the opened file.
    int err = fresh.file_.Open(path, File::Mode::kCreate, false);
    // ELOOP means a link stands at the scratch name; it is removed once and the open tried again.
    if (err == ELOOP && attempt == 0) {
      // A link under the scratch name is no scratch file of ours: the link
      // goes, never the file it points to.
      IgnoreCleanupResult(RemoveFile(path));
      continue;
    }
    if (err != 0) {
      CatalogResult r = failed;
      r.error = err;
      return r;
    }
    // A lock that another QuillBox holds ends the attempt without touching the file.
    if (LockCatalogFile(fresh.file_) == CatalogLock::kInUse)
      return {CatalogStatus::kInUse, 0,
              " Database " + name + " is in use by another QuillBox; not changed."};
    if (IsFileAtPath(fresh.file_, path)) break;
    // After four opens whose file has since moved away from the scratch name, it gives up with
    // EAGAIN.
    if (attempt >= 3) {
      CatalogResult r = failed;
      r.error = EAGAIN;
      return r;
    }
  }
  fresh.locked_ = true;
  // The file is only emptied once the lock is held and the path is known to be this file.
  int err = fresh.file_.Truncate(0);
  if (err == 0) err = fresh.file_.WriteAt(0, bytes.data(), bytes.size());
  if (err != 0) {
    // A partly written scratch file is removed so that no damaged catalog is left under the
    // scratch name.
    IgnoreCleanupResult(RemoveFile(path));
    CatalogResult r = failed;
    r.error = err;
    return r;
  }
  // The bytes just written are read back through ReadTable, so a bad bytes argument is refused
  // like a damaged file.
  if (CatalogResult r = fresh.ReadTable(); !r.ok()) {
    IgnoreCleanupResult(RemoveFile(path));
    return r;
  }
  *this = std::move(fresh);
  return {};
}

// Forces the written bytes to the disk; a sync error is reported as a write error.
CatalogResult Catalog::Flush() {
  if (!isOpen()) return {CatalogStatus::kNotOpen, 0, "No database is open."};
  if (int err = file_.Sync()) return WriteError(err);
  return {};
}

// Puts the locked scratch catalog finished in place of this one. LinkedFile makes the move land on
// the file a link names, so the link itself stays.
CatalogResult Catalog::ReplaceWith(Catalog& finished) {
  if (CatalogResult r = CheckOwned(); !r.ok()) return r;
  if (!finished.isOpen() || !finished.locked_)
    return {CatalogStatus::kNotOpen, 0, "No database is open."};
  if (int err = ReplaceWithFile(finished.path_, LinkedFile(path_))) return WriteError(err);
  Catalog fresh;
  fresh.home_ = home_;
  fresh.name_ = name_;
  fresh.path_ = path_;
  // The moved descriptor is the file now at path_, still locked, so no other program can write it
  // between the replace and the reload.
  fresh.file_ = std::move(finished.file_);
  fresh.locked_ = true;
  finished.Close();
  if (CatalogResult r = fresh.ReadTable(); !r.ok()) {
    // The old file is already replaced, so when the new one fails its check this catalog is closed
    // rather than kept.
    Close();
    return r;
  }
  *this = std::move(fresh);
  return {};
}

// Each used slot must have a non-negative count and a list inside the data area; free slots are
// skipped and do not appear in disks_.
CatalogResult Catalog::Build(const std::vector<DiskSlot>& slots, std::int64_t size) {
  const std::int64_t dataStart = DataStart();
  disks_.clear();
  std::int64_t totalFiles = 0;
  int longest = 0;
  for (const DiskSlot& slot : slots) {
    if (slot.IsFree()) continue;
    if (slot.fileCount < 0) return Damaged("a disk has a negative file count");
    if (slot.fileCount > 0 &&
        !InData(slot.listPos, std::int64_t{kFileEntrySize} * slot.fileCount, dataStart, size))
      return Damaged("a file list lies outside the file");
    disks_.push_back(
        {slot.diskName, slot.listPos, slot.fileCount, FreeText(slot.freeK), slot.freeK});
    totalFiles += slot.fileCount;
    longest = std::max<int>(longest, slot.fileCount);
  }
  // At most 32767 slots of at most 32767 files each: the sum fits 32 bits.
  totalFiles_ = static_cast<std::int32_t>(totalFiles);
  // largestList_ is never below the slot count, whatever the lists hold.
  largestList_ = std::max(longest, capacity_);
  // The size in kilobytes comes from DivideHalfEven and is clamped to 2..32767, so a 500-byte file
  // shows 2.
  sizeK_ = static_cast<int>(std::clamp<std::int64_t>(DivideHalfEven(size, 1024), 2, 32767));
  return {};
}

// Reads every used list and every comment it points at, once, before the first write, so a damaged
// file is never written to.
CatalogResult Catalog::CheckContents() {
  std::int64_t size = 0;
  if (CatalogResult r = FileSize(size); !r.ok()) return r;
  std::string table;
  if (CatalogResult r = ReadSlotTable(table); !r.ok()) return r;
  const std::vector<DiskSlot> slots = DecodeSlots(table);
  const std::int64_t dataStart = DataStart();
  std::vector<std::int32_t> comments;
  // Where every list and comment lies: two that share bytes without being
  // the same record mean a change through one would break the other.
  std::vector<std::pair<std::int64_t, std::int64_t>> records;
  for (const DiskSlot& slot : slots) {
    if (slot.IsFree()) continue;
    if (slot.fileCount < 0) return Damaged("a disk has a negative file count");
    if (slot.fileCount == 0) continue;
    const std::int64_t length = std::int64_t{kFileEntrySize} * slot.fileCount;
    if (!InData(slot.listPos, length, dataStart, size))
      return Damaged("a file list lies outside the file");
    records.emplace_back(slot.listPos, slot.listPos + length);
    if (int err = FillWindow(slot.listPos, length, size)) return ReadError(err);
    // FillWindow has just made sure the whole list is inside window_, so this index lies in its
    // bytes.
    const char* list = &window_.bytes[static_cast<std::size_t>(slot.listPos - 1 - window_.start)];
    comments.clear();
    for (int e = 0; e < slot.fileCount; ++e) {
      const std::int32_t commentPos =
          GetInt32(list + static_cast<std::size_t>(e) * kFileEntrySize + kFileNameSize);
      // A position of zero or below marks an entry with no comment.
      if (commentPos <= 0) continue;
      if (!InData(commentPos, 2, dataStart, size))
        return Damaged("a comment lies outside the file");
      comments.push_back(commentPos);
    }
    // In file order, so that the window reads each stretch once.
    std::sort(comments.begin(), comments.end());
    for (const std::int32_t commentPos : comments) {
      if (int err = FillWindow(commentPos, 2, size)) return ReadError(err);
      const std::int16_t n =
          GetInt16(&window_.bytes[static_cast<std::size_t>(commentPos - 1 - window_.start)]);
      // Comment lengths are 16-bit; a negative one cannot be a record.
      if (n < 0) return Damaged("a comment has a negative length");
      if (!InData(commentPos, 2 + std::int64_t{n}, dataStart, size))
        return Damaged("a comment lies outside the file");
      // Records are kept as half-open ranges [start, end) of 1-based positions.
      records.emplace_back(commentPos, commentPos + 2 + n);
    }
  }
  // One record may be named twice (two entries with one comment); no two
  // different records may share a byte.
  std::sort(records.begin(), records.end());
  // After sorting, a record that begins before the previous one ends overlaps it: [100, 140) then
  // [130, 160) is damaged, while two equal ranges are one shared comment and pass.
  for (std::size_t k = 1; k < records.size(); ++k) {
    if (records[k] != records[k - 1] && records[k].first < records[k - 1].second)
      return Damaged("two records share bytes");
  }
  // Remembered with the size so that Load can carry the check over to a reload of the same locked
  // file.
  contentsChecked_ = true;
  checkedSize_ = size;
  return {};
}

// Opens the same name again in the same mode; it fails when nothing is open, since home_ and name_
// would be empty.
CatalogResult Catalog::Reload() {
  if (!isOpen()) return {CatalogStatus::kNotOpen, 0, "No database is open."};
  if (readOnly_) return LoadForReading(home_, name_);
  return Load(home_, name_, readFreeField_);
}

// Resetting to a default Catalog drops the file, the lock, the window and every figure together.
void Catalog::Close() { *this = Catalog(); }

// Dead space as a rounded percentage of the bytes after the slots, or 0 when nothing can be
// measured. With 1000 such bytes, 5 dead entries and 40 dead comment bytes, dead is 100 and the
// result 10.
int Catalog::FreePercent() {
  if (!isOpen() || disks_.empty()) return 0;
  std::int64_t size = 0;
  if (!FileSize(size).ok()) return 0;
  // 12 and 8 rather than the entry and header sizes: the figure users know.
  const double room = static_cast<double>(size - std::int64_t{kDiskSlotSize} * capacity_ - 8);
  if (room <= 0) return 0;
  const double dead = 12.0 * deadEntries_ + deadCommentBytes_;
  return static_cast<int>(std::clamp<std::int64_t>(RoundHalfEven(dead / room * 100.0),
                                                   std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::max()));
}

// ---- positions and checks ------------------------------------------------

std::int64_t Catalog::DataStart() const {
  // The first 1-based position after the slot table; lists and comments may only lie at or after
  // it.
  return kCatalogHeaderSize + std::int64_t{SlotSize()} * capacity_ + 1;
}

// Slot 1 starts right after the header, at kCatalogHeaderSize + 1; slot k starts SlotSize() bytes
// per earlier slot later.
std::int32_t Catalog::SlotPosition(int slotNumber) const {
  return static_cast<std::int32_t>(kCatalogHeaderSize + 1 +
                                   std::int64_t{SlotSize()} * (slotNumber - 1));
}

CatalogResult Catalog::FileSize(std::int64_t& size) {
  if (!isOpen()) return {CatalogStatus::kNotOpen, 0, "No database is open."};
  if (int err = file_.Size(size)) return ReadError(err);
  return {};
}

// The position the next append gets is size + 1; it is refused once that no longer fits 32 bits.
CatalogResult Catalog::FileEnd(std::int32_t& position) {
  std::int64_t size = 0;
  if (CatalogResult r = FileSize(size); !r.ok()) return r;
  if (size + 1 > kMaxPosition)
    return {CatalogStatus::kTooLarge, EFBIG, "Database " + name_ + " cannot grow any further."};
  position = static_cast<std::int32_t>(size + 1);
  return {};
}

Result<std::int32_t> Catalog::EndPosition() {
  std::int32_t position = 0;
  if (CatalogResult r = FileEnd(position); !r.ok()) return AsError(std::move(r));
  return position;
}

// The first write after a load pays for the full CheckContents; later writes only check ownership.
CatalogResult Catalog::CheckWritable() {
  if (CatalogResult r = CheckOwned(); !r.ok()) return r;
  // A damaged catalog is never written to.
  if (!contentsChecked_) return CheckContents();
  return {};
}

// Order matters: a catalog that is not open, opened for reading, held by another QuillBox, or no
// longer at its path is refused before any byte is written.
CatalogResult Catalog::CheckOwned() {
  if (!isOpen()) return {CatalogStatus::kNotOpen, 0, "No database is open."};
  if (!readFreeField_ || readOnly_)
    return {CatalogStatus::kReadOnly, 0, "Database " + name_ + " is open for reading only."};
  if (inUse_)
    return {CatalogStatus::kInUse, 0,
            " Database " + name_ + " is in use by another QuillBox; not changed."};
  // A change written into a file that is no longer the catalog would be lost.
  if (!IsFileAtPath(file_, path_))
    return {CatalogStatus::kReplaced, 0,
            " Database " + name_ + " was replaced or removed by another program; not changed."};
  return {};
}

// Only the exact start of one of the capacity_ slots passes; a position inside a slot or past the
// table is refused.
CatalogResult Catalog::CheckSlotPos(std::int32_t slotPos) const {
  if (!isOpen()) return {CatalogStatus::kNotOpen, 0, "No database is open."};
  const std::int64_t offset = std::int64_t{slotPos} - (kCatalogHeaderSize + 1);
  if (offset < 0 || offset % SlotSize() != 0 || offset / SlotSize() >= capacity_)
    return BadArgument("slot position");
  return {};
}

// A slot may only point at a list that lies in the data area, so that no
// write of ours can turn the file into a damaged one.
CatalogResult Catalog::CheckSlotContents(std::int32_t listPos, int fileCount) {
  if (fileCount < 0) return BadArgument("file count");
  if (fileCount == 0) return {};
  std::int64_t size = 0;
  if (CatalogResult r = FileSize(size); !r.ok()) return r;
  if (!InData(listPos, std::int64_t{kFileEntrySize} * fileCount, DataStart(), size))
    return BadArgument("file list");
  return {};
}

// ---- reads through the window --------------------------------------------

int Catalog::FillWindow(std::int64_t position, std::int64_t length, std::int64_t size) {
  const std::int64_t offset = position - 1;
  if (InWindow(position, length)) return 0;
  // Read ahead: what follows a list is mostly its comments, and the next list.
  const std::int64_t want = std::min(std::max(length, kReadWindowSize), size - offset);
  // A position past the file end gives a negative want, so the window is sized to zero and the
  // short read below reports ENODATA.
  window_.bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(want, 0)));
  window_.start = offset;
  std::size_t got = 0;
  if (int err = file_.ReadSomeAt(offset, window_.bytes.data(), window_.bytes.size(), got)) {
    window_.bytes.clear();
    return err;
  }
  window_.bytes.resize(got);
  // A short read leaves no window, so InWindow cannot later serve bytes that were never read.
  if (static_cast<std::int64_t>(got) < length) {
    window_.bytes.clear();
    return ENODATA;
  }
  return 0;
}

// True only when every byte of the range lies in the bytes held; a negative length never does.
bool Catalog::InWindow(std::int64_t position, std::int64_t length) const {
  const std::int64_t offset = position - 1;
  return offset >= window_.start && length >= 0 &&
         offset + length <= window_.start + static_cast<std::int64_t>(window_.bytes.size());
}

// ---- raw writes ----------------------------------------------------------

CatalogResult Catalog::WriteAt(std::int64_t position, const std::string& bytes) {
  if (CatalogResult r = CheckWritable(); !r.ok()) return r;
  // Any write may change bytes the window holds, so the window is dropped first.
  window_.bytes.clear();
  if (int err = file_.WriteAt(position - 1, bytes.data(), bytes.size())) return WriteError(err);
  return {};
}

// Appends at the present file end; position receives the 1-based position of the first byte
// written.
CatalogResult Catalog::Append(const std::string& bytes, std::int32_t& position) {
  if (CatalogResult r = CheckWritable(); !r.ok()) return r;
  std::int32_t end = 0;
  if (CatalogResult r = FileEnd(end); !r.ok()) return r;
  return AppendAt(end, bytes, position);
}

// The caller gives the end position, so records that point into the block can be built before it
// is written.
CatalogResult Catalog::AppendAt(std::int32_t end, const std::string& bytes,
                                std::int32_t& position) {
  if (CatalogResult r = CheckWritable(); !r.ok()) return r;
  if (end - 1 + static_cast<std::int64_t>(bytes.size()) > kMaxPosition)
    return {CatalogStatus::kTooLarge, EFBIG, "Database " + name_ + " cannot grow any further."};
  window_.bytes.clear();
  if (int err = file_.WriteAt(end - 1, bytes.data(), bytes.size())) {
    // A torn record at the end would shift every later append; cut it off.
    IgnoreCleanupResult(file_.Truncate(end - 1));
    return WriteError(err);
  }
  position = end;
  return {};
}

// ---- slots ---------------------------------------------------------------

std::vector<DiskSlot> Catalog::DecodeSlots(const std::string& table) const {
  std::vector<DiskSlot> slots;
  slots.reserve(static_cast<std::size_t>(capacity_));
  for (int k = 0; k < capacity_; ++k)
    slots.push_back(
        DecodeDiskSlot(&table[static_cast<std::size_t>(k * SlotSize())], readFreeField_));
  return slots;
}

Result<std::vector<DiskSlot>> Catalog::ReadSlots() {
  std::string table;
  if (CatalogResult r = ReadSlotTable(table); !r.ok()) return AsError(std::move(r));
  return DecodeSlots(table);
}

Result<DiskSlot> Catalog::ReadDiskSlot(std::int32_t slotPos) {
  if (CatalogResult r = CheckSlotPos(slotPos); !r.ok()) return AsError(std::move(r));
  std::string bytes(static_cast<std::size_t>(SlotSize()), '\0');
  if (int err = file_.ReadAt(slotPos - 1, bytes.data(), bytes.size())) {
    // ENODATA from ReadAt means the file ends inside the slot, which is reported as damage rather
    // than a read error.
    return AsError(err == ENODATA ? Damaged("it is shorter than its slot table") : ReadError(err));
  }
  return DecodeDiskSlot(bytes.data(), readFreeField_);
}

CatalogResult Catalog::ReadSlotTable(std::string& table) {
  if (!isOpen()) return {CatalogStatus::kNotOpen, 0, "No database is open."};
  table.assign(static_cast<std::size_t>(SlotSize()) * static_cast<std::size_t>(capacity_), '\0');
  // Byte offset kCatalogHeaderSize is 1-based position kCatalogHeaderSize + 1, where slot 1
  // starts.
  if (int err = file_.ReadAt(kCatalogHeaderSize, table.data(), table.size())) {
    return err == ENODATA ? Damaged("it is shorter than its slot table") : ReadError(err);
  }
  return {};
}

// The two lookups compare the names in the slot table's bytes: a run that
// reads a thousand diskettes into a thousand slots looks up each one.
Result<std::optional<std::int32_t>> Catalog::FindDiskSlot(std::string_view name) {
  std::string table;
  if (CatalogResult r = ReadSlotTable(table); !r.ok()) return AsError(std::move(r));
  // A name longer than a slot's name field can match no slot.
  if (name.size() > static_cast<std::size_t>(kDiskNameSize)) return std::optional<std::int32_t>();
  const std::string wanted = FixedText(name, kDiskNameSize);
  for (int k = 0; k < capacity_; ++k) {
    // The first kDiskNameSize bytes of each slot are its name; the first match is returned as a
    // slot position.
    if (std::memcmp(&table[static_cast<std::size_t>(k * SlotSize())], wanted.data(),
                    kDiskNameSize) == 0)
      return std::optional<std::int32_t>(SlotPosition(k + 1));
  }
  return std::optional<std::int32_t>();
}

Result<std::optional<std::int32_t>> Catalog::FindFreeSlot() {
  std::string table;
  if (CatalogResult r = ReadSlotTable(table); !r.ok()) return AsError(std::move(r));
  for (int k = 0; k < capacity_; ++k) {
    const std::string_view name(&table[static_cast<std::size_t>(k * SlotSize())], kDiskNameSize);
    // The first slot whose name field is the empty or the deleted marker is reused; none free
    // gives an empty optional.
    if (name == kEmptySlotName || name == kDeletedSlotName)
      return std::optional<std::int32_t>(SlotPosition(k + 1));
  }
  return std::optional<std::int32_t>();
}

CatalogResult Catalog::WriteDiskSlot(std::int32_t slotPos, std::string_view name,
                                     std::int32_t listPos, std::int16_t fileCount,
                                     std::int16_t freeK) {
  if (CatalogResult r = CheckSlotPos(slotPos); !r.ok()) return r;
  // The new slot is checked against the file before it is written, so it cannot point outside the
  // data area.
  if (CatalogResult r = CheckSlotContents(listPos, fileCount); !r.ok()) return r;
  DiskSlot slot{FixedText(name, kDiskNameSize), listPos, fileCount, freeK};
  return WriteAt(slotPos, EncodeDiskSlot(slot));
}

// Writes the whole table in one call; slots must number exactly capacity_ and each used one must
// point into the data area.
CatalogResult Catalog::WriteAllSlots(const std::vector<DiskSlot>& slots) {
  if (CatalogResult r = CheckWritable(); !r.ok()) return r;
  if (slots.size() != static_cast<std::size_t>(capacity_)) return BadArgument("slot count");
  std::string table;
  table.reserve(slots.size() * kDiskSlotSize);
  for (const DiskSlot& slot : slots) {
    if (!slot.IsFree()) {
      if (CatalogResult r = CheckSlotContents(slot.listPos, slot.fileCount); !r.ok()) return r;
    }
    table += EncodeDiskSlot(slot);
  }
  return WriteAt(kCatalogHeaderSize + 1, table);
}

CatalogResult Catalog::MarkSlotDeleted(std::int32_t slotPos) {
  if (CatalogResult r = CheckSlotPos(slotPos); !r.ok()) return r;
  // Only the bytes of kDeletedSlotName are written at the slot's start; the rest of the slot stays
  // as it was.
  return WriteAt(slotPos, std::string(kDeletedSlotName));
}

// ---- file entries --------------------------------------------------------

CatalogResult Catalog::AppendFileEntry(std::string_view name, std::int32_t* entryPos) {
  std::int32_t position = 0;
  // The entry gets comment position 0, meaning no comment.
  if (CatalogResult r = Append(EncodeFileEntry(name, 0), position); !r.ok()) return r;
  if (entryPos != nullptr) *entryPos = position;
  return {};
}

CatalogResult Catalog::AppendFileEntries(const std::vector<std::string>& names,
                                         std::int32_t& firstPos) {
  std::vector<NewFileEntry> entries;
  entries.reserve(names.size());
  for (const std::string& name : names) entries.push_back({name, std::nullopt});
  return AppendFileList(entries, firstPos);
}

// Writes a list and its comments as one block at the file end; listPos receives the list's
// position even for an empty list, which writes nothing.
CatalogResult Catalog::AppendFileList(const std::vector<NewFileEntry>& entries,
                                      std::int32_t& listPos) {
  if (CatalogResult r = CheckWritable(); !r.ok()) return r;
  if (CatalogResult r = FileEnd(listPos); !r.ok()) return r;
  if (entries.empty()) return {};
  std::size_t commentBytes = 0;
  for (const NewFileEntry& entry : entries) {
    if (!entry.comment) continue;
    // A comment record stores its length in 16 bits, so longer text is refused.
    if (entry.comment->size() > 32767) return BadArgument("comment length");
    commentBytes += 2 + entry.comment->size();
  }
  const std::size_t listBytes = entries.size() * kFileEntrySize;
  std::string bytes;
  // Running out of memory for the block is reported as a write error with ENOMEM.
  try {
    bytes.resize(listBytes + commentBytes);
  } catch (const std::bad_alloc&) {
    return WriteError(ENOMEM);
  }
  // The comments follow the list; each entry points at its own.
  std::int64_t next = listPos + static_cast<std::int64_t>(listBytes);
  char* entryOut = bytes.data();
  char* commentOut = bytes.data() + listBytes;
  for (const NewFileEntry& entry : entries) {
    std::int32_t commentPos = 0;
    if (entry.comment) {
      // A comment that would start past the 32-bit limit cannot be pointed at.
      if (next > kMaxPosition)
        return {CatalogStatus::kTooLarge, EFBIG, "Database " + name_ + " cannot grow any further."};
      commentPos = static_cast<std::int32_t>(next);
      next += 2 + static_cast<std::int64_t>(entry.comment->size());
      PutCommentRecord(commentOut, *entry.comment);
      commentOut += 2 + entry.comment->size();
    }
    PutFileEntry(entryOut, entry.name, commentPos);
    entryOut += kFileEntrySize;
  }
  std::int32_t position = 0;
  // listPos is the end read above, so the entries' comment positions match where AppendAt puts the
  // block.
  return AppendAt(listPos, bytes, position);
}

// The view points into window_ and holds only until the next window fill or write.
Result<std::string_view> Catalog::ViewFileList(std::int32_t listPos, int fileCount) {
  std::int64_t size = 0;
  if (CatalogResult r = FileSize(size); !r.ok()) return AsError(std::move(r));
  if (fileCount < 0) return AsError(Damaged("a disk has a negative file count"));
  if (fileCount == 0) return std::string_view();
  const std::int64_t length = std::int64_t{kFileEntrySize} * fileCount;
  if (!InData(listPos, length, DataStart(), size))
    return AsError(Damaged("a file list lies outside the file"));
  if (int err = FillWindow(listPos, length, size)) return AsError(ReadError(err));
  return std::string_view(window_.bytes)
      .substr(static_cast<std::size_t>(listPos - 1 - window_.start),
              static_cast<std::size_t>(length));
}

Result<std::string> Catalog::ReadFileListBytes(std::int32_t listPos, int fileCount) {
  QB_TRY_ASSIGN(const std::string_view view, ViewFileList(listPos, fileCount));
  return std::string(view);
}

Result<std::vector<FileEntry>> Catalog::ReadFileList(std::int32_t listPos, int fileCount) {
  QB_TRY_ASSIGN(const std::string_view bytes, ViewFileList(listPos, fileCount));
  std::vector<FileEntry> entries;
  entries.reserve(static_cast<std::size_t>(fileCount));
  for (int k = 0; k < fileCount; ++k) {
    // Each entry is a name of kFileNameSize bytes followed by its 32-bit comment position; its own
    // position is worked out from listPos.
    const char* entry = &bytes[static_cast<std::size_t>(k) * kFileEntrySize];
    entries.push_back({std::string(entry, kFileNameSize), GetInt32(entry + kFileNameSize),
                       static_cast<std::int32_t>(listPos + std::int64_t{kFileEntrySize} * k)});
  }
  return entries;
}

// Points an entry at a comment record, or at none with 0; the record's length is read and checked
// so the pointer never leads outside the data area.
CatalogResult Catalog::SetEntryCommentPos(std::int32_t entryPos, std::int32_t commentPos) {
  if (CatalogResult r = CheckWritable(); !r.ok()) return r;
  std::int64_t size = 0;
  if (CatalogResult r = FileSize(size); !r.ok()) return r;
  if (!InData(entryPos, kFileEntrySize, DataStart(), size)) return BadArgument("entry position");
  if (commentPos != 0) {
    std::string length(2, '\0');
    if (!InData(commentPos, 2, DataStart(), size)) return BadArgument("comment position");
    if (int err = file_.ReadAt(commentPos - 1, length.data(), 2)) return ReadError(err);
    const std::int16_t n = GetInt16(length.data());
    if (n < 0 || !InData(commentPos, 2 + std::int64_t{n}, DataStart(), size))
      return BadArgument("comment position");
  }
  std::string bytes(4, '\0');
  PutInt32(bytes.data(), commentPos);
  // The comment position lies right after the entry's name.
  return WriteAt(std::int64_t{entryPos} + kFileNameSize, bytes);
}

// ---- comments ------------------------------------------------------------

Result<std::string_view> Catalog::ViewComment(std::int32_t commentPos) {
  if (!isOpen()) return Fail(static_cast<int>(CatalogStatus::kNotOpen), "No database is open.");
  if (commentPos <= 0) return std::string_view();
  if (commentPos < DataStart()) return AsError(Damaged("a comment lies outside the file"));
  const auto inWindow = [&](std::int64_t at) {
    return &window_.bytes[static_cast<std::size_t>(at - 1 - window_.start)];
  };
  // Bytes the window holds are in the file: the comments that follow a list
  // just read cost no call to the host.
  if (InWindow(commentPos, 2)) {
    const std::int16_t n = GetInt16(inWindow(commentPos));
    if (n >= 0 && InWindow(commentPos, 2 + std::int64_t{n}))
      return std::string_view(inWindow(commentPos + 2), static_cast<std::size_t>(n));
  }
  std::int64_t size = 0;
  if (CatalogResult r = FileSize(size); !r.ok()) return AsError(std::move(r));
  if (!InData(commentPos, 2, DataStart(), size))
    return AsError(Damaged("a comment lies outside the file"));
  // The length is read first; the second fill reads the whole record and may move the window when
  // the text runs past it.
  if (int err = FillWindow(commentPos, 2, size)) return AsError(ReadError(err));
  const std::int16_t n = GetInt16(inWindow(commentPos));
  if (n < 0) return AsError(Damaged("a comment has a negative length"));
  if (!InData(commentPos, 2 + std::int64_t{n}, DataStart(), size))
    return AsError(Damaged("a comment lies outside the file"));
  if (int err = FillWindow(commentPos, 2 + std::int64_t{n}, size)) return AsError(ReadError(err));
  return std::string_view(inWindow(commentPos + 2), static_cast<std::size_t>(n));
}

Result<std::string> Catalog::ReadComment(std::int32_t commentPos) {
  QB_TRY_ASSIGN(const std::string_view view, ViewComment(commentPos));
  return std::string(view);
}

// An equal or shorter text overwrites the old record in place; a longer one is appended and the
// entry pointed at it.
CatalogResult Catalog::WriteComment(std::int32_t entryPos, std::int32_t oldCommentPos,
                                    int oldLength, std::string_view text,
                                    std::int32_t& newCommentPos) {
  if (CatalogResult r = CheckWritable(); !r.ok()) return r;
  if (text.size() > 32767) return BadArgument("comment length");
  std::int64_t size = 0;
  if (CatalogResult r = FileSize(size); !r.ok()) return r;
  if (!InData(entryPos, kFileEntrySize, DataStart(), size)) return BadArgument("entry position");
  const auto n = static_cast<std::int64_t>(text.size());
  const std::string record = EncodeCommentRecord(text);

  if (oldCommentPos > 0) {
    if (oldLength < 0 || !InData(oldCommentPos, 2 + std::int64_t{oldLength}, DataStart(), size))
      return BadArgument("comment position");
    // The counter grows by the difference of the lengths either way: an old length of 20 and a new
    // one of 12 add 8.
    const auto dead = static_cast<std::int32_t>(n > oldLength ? n - oldLength : oldLength - n);
    if (CatalogResult r = AddDeadCommentBytes(dead); !r.ok()) return r;
    if (n <= oldLength) {
      // Shorter or equal: the record stays; its old tail is no longer read.
      if (CatalogResult r = WriteAt(oldCommentPos, record); !r.ok()) return r;
      newCommentPos = oldCommentPos;
      return {};
    }
  }
  // The record goes in before the entry points at it.
  std::int32_t position = 0;
  // Appending first means a failed pointer write leaves the entry pointing at its old, intact
  // record.
  if (CatalogResult r = Append(record, position); !r.ok()) return r;
  std::string pointer(4, '\0');
  PutInt32(pointer.data(), position);
  if (CatalogResult r = WriteAt(std::int64_t{entryPos} + kFileNameSize, pointer); !r.ok()) return r;
  newCommentPos = position;
  return {};
}

// ---- dead-space counters -------------------------------------------------

CatalogResult Catalog::AddToCounter(std::int32_t& counter, std::int64_t offset, std::int32_t n) {
  // The counters are statistics; wrap-around rather than undefined overflow.
  const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) +
                                             static_cast<std::uint32_t>(n));
  std::string bytes(4, '\0');
  PutInt32(bytes.data(), sum);
  // offset is a byte offset in the header; WriteAt takes 1-based positions, hence the + 1.
  if (CatalogResult r = WriteAt(offset + 1, bytes); !r.ok()) return r;
  counter = sum;
  return {};
}

CatalogResult Catalog::AddDeadEntries(std::int32_t n) {
  return AddToCounter(deadEntries_, kDeadEntriesOffset, n);
}

CatalogResult Catalog::AddDeadCommentBytes(std::int32_t n) {
  return AddToCounter(deadCommentBytes_, kDeadCommentBytesOffset, n);
}

// ---- creation ------------------------------------------------------------

std::string EmptyCatalogBytes(int slots) {
  std::string bytes = EncodeCatalogHeader(static_cast<std::int16_t>(slots), 0, 0);
  const std::string empty = EncodeDiskSlot(DiskSlot{});
  bytes.reserve(bytes.size() + empty.size() * static_cast<std::size_t>(std::max(slots, 0)));
  for (int k = 0; k < slots; ++k) bytes += empty;
  return bytes;
}

CatalogResult CreateCatalog(const std::string& home, const std::string& name, int slots) {
  if (std::string why = UnusableCatalogName(name); !why.empty())
    return {CatalogStatus::kInvalidArgument, 0, why};
  if (slots < 0 || slots > kMaxCatalogSlots)
    return {CatalogStatus::kInvalidArgument, 0, "A database holds 0 to 32767 disks."};
  const std::string path = HomeFile(home, name);
  File file;
  // kCreateNew fails with EEXIST rather than overwrite a catalog that is already there.
  int err = file.Open(path, File::Mode::kCreateNew);
  if (err == EEXIST)
    return {CatalogStatus::kExists, EEXIST, "Database " + name + " already exists."};
  const CatalogResult failed{CatalogStatus::kCreateFailed, 0,
                             " Unable to create database--probable disk full."};
  if (err != 0) {
    CatalogResult r = failed;
    r.error = err;
    return r;
  }
  const std::string bytes = EmptyCatalogBytes(slots);
  err = file.WriteAt(0, bytes.data(), bytes.size());
  // An error on closing counts as a failed write, since the bytes may not have reached the file.
  const int closeErr = file.Close();
  if (err == 0) err = closeErr;
  if (err != 0) {
    // A partly written file is removed so that no damaged catalog is left under the name.
    IgnoreCleanupResult(RemoveFile(path));
    CatalogResult r = failed;
    r.error = err;
    return r;
  }
  // The message starts with a blank, like the other results here that begin with one, so that
  // AppendMessage adds no second blank.
  return {CatalogStatus::kOk, 0, " Database " + name + " created O.K."};
}

}  // namespace qb
