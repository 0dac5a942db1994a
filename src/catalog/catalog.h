// The open catalog: the catalog file kept open, the disk table built from its
// slots and the catalog-wide figures. File lists and comments stay in the
// file and are read when needed; every change is written straight into the
// file, so each write is there before the next read.
//
// A damaged file (shorter than its header and slots say, a negative slot
// count, a list or comment outside the data area, a negative count or length)
// is never written to. Load reads only the header and the slots and refuses a
// file whose slots are damaged; the lists and comments are checked whole
// before the first write after a load (and then every write is refused when
// they are damaged), and each one as it is read. Every operation checks the
// positions it is given, so no position can make it read or write outside the
// file's data area.
//
// Two programs on one catalog: the first to open it holds its lock (see
// catalog_lock.h) and is the only one that writes it; another opens it for
// reading only and is refused every write. Before every write the catalog
// also makes sure that the file open is still the one at its name, so a
// change never goes into a file that another program has replaced or removed.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/catalog_format.h"
#include "platform/file.h"
#include "platform/result.h"

namespace qb {

enum class CatalogStatus {
  kOk,
  kNotOpen,          // no catalog is loaded
  kNotFound,         // Load: no such file
  kOpenFailed,       // Load: the file cannot be opened
  kReadFailed,       // the host refused a read
  kDamaged,          // the file contradicts its own header, slots or pointers
  kWriteFailed,      // the host refused a write (disk full, I/O error)
  kReadOnly,         // an old-format catalog opened for conversion is never written
  kTooLarge,         // the file would outgrow the 32-bit positions
  kExists,           // CreateCatalog: the name is taken
  kCreateFailed,     // CreateCatalog: the file could not be written
  kInvalidArgument,  // a position, count or name that cannot be meant
  kInUse,            // another QuillBox holds the catalog; this one only reads it
  kReplaced,         // the file at the catalog's name is no longer the one open
};

struct [[nodiscard]] CatalogResult {
  CatalogStatus status = CatalogStatus::kOk;
  int error = 0;        // errno when the host refused, else 0
  std::string message;  // the text for the user; CreateCatalog also fills it on success
  bool ok() const { return status == CatalogStatus::kOk; }
};

// A failed catalog step as the one result type's error: the status is the
// error's code, the message its message. The reads report this way.
inline Error AsError(CatalogResult result) {
  return Fail(static_cast<int>(result.status), std::move(result.message));
}

// A catalog step's outcome as the one result type.
inline Status AsStatus(CatalogResult result) {
  if (result.ok()) return Ok();
  return AsError(std::move(result));
}

// The status a catalog read's error carries.
inline CatalogStatus StatusOf(const Error& error) { return static_cast<CatalogStatus>(error.code); }

// A read's error as the outcome of a write that reads first and reports a
// CatalogResult (the host's errno is not kept: no caller chooses by a
// read's).
inline CatalogResult AsCatalogResult(Error error) {
  return {StatusOf(error), 0, std::move(error.message)};
}

// One occupied slot, as the lists and reports show it.
struct DiskRecord {
  std::string diskName;  // 11 characters as stored
  std::int32_t listPos = 0;
  std::int16_t fileCount = 0;
  std::string freeText;  // 4 characters, see FreeText
  std::int16_t freeK = -1;
};

// An entry to append: its name and, when it has one, its comment.
struct NewFileEntry {
  std::string name;
  std::optional<std::string> comment;
};

class Catalog {
 public:
  // Opens home/name and builds the disk table; name must be a plain file
  // name (IsPlainFileName). The lock is taken; when another QuillBox holds
  // it the catalog is opened all the same, for reading only (inUse()).
  // readFreeField false reads the older 17-byte slots (for conversion); such
  // a catalog is opened read-only and takes no lock. On failure the catalog
  // that was loaded before stays loaded, unchanged. Loading the file this
  // catalog already holds keeps its lock without a moment's gap.
  CatalogResult Load(const std::string& home, const std::string& name, bool readFreeField = true);
  // Opens home/name for reading only, without the lock: a program that only
  // reads (a search or report from the shell) never keeps a writer out.
  // Every write is refused (kReadOnly). Changes of a writer reach the file
  // slot last, and a rebuild replaces the file by a rename, so the slots read
  // here always lead to whole lists.
  CatalogResult LoadForReading(const std::string& home, const std::string& name);
  // Load again from the file at the catalog's name, after a command changed slots.
  CatalogResult Reload();
  // Loads the catalog again when another program may have changed it: when
  // the file at its name is no longer the one open, or while another
  // QuillBox holds it (its changes would go unseen otherwise); the lock is
  // taken then if it is free by now. The catalog stays as it was when that
  // load fails. True when it was loaded again.
  bool CatchUp();
  void Close();

  // Makes the home's scratch catalog (kTempCatalogName) a file holding
  // bytes, a whole catalog file, and loads it, holding its lock: while one
  // QuillBox writes it, another cannot take it. Refused with kInUse when
  // another holds it. A leftover scratch file is replaced.
  CatalogResult CreateScratch(const std::string& home, const std::string& bytes);
  // Flushes what was written to the disk.
  CatalogResult Flush();
  // Puts the file of finished (loaded, written and flushed, normally the
  // scratch catalog, in FileFolder) in place of this catalog's file in one
  // step (of the file a link under the name leads to, the link staying),
  // and loads it; finished is closed. The lock goes with
  // the new file, so no other program can take the catalog in between. On
  // failure before the rename both are as they were; should the new file
  // then fail to load, this catalog is closed rather than left on the
  // replaced file.
  CatalogResult ReplaceWith(Catalog& finished);

  // Ok when this program may change the catalog's file: it is open for
  // writing, this program holds its lock, and it is still the file at the
  // catalog's name; else why not (kNotOpen, kReadOnly, kInUse, kReplaced),
  // with its message. Commands that change the catalog ask before they touch
  // anything.
  CatalogResult CheckOwned();
  // CheckOwned, and the catalog is not damaged. Every write checks this first.
  CatalogResult CheckWritable();
  // Ok when every list and every comment lies inside the data area: the
  // check CheckWritable makes, for a catalog that is only read.
  CatalogResult CheckSound() { return CheckContents(); }

  bool isOpen() const { return file_.isOpen(); }
  // True when the file open is the one file describes (its device and inode).
  bool IsOpenFile(const struct stat& file) const;
  const std::string& home() const { return home_; }
  // The folder of the file the catalog's name leads to: the home, or where a
  // link under that name leads. A rebuild writes its scratch catalog there,
  // so that the new file takes the linked file's place and the link stays.
  std::string FileFolder() const;
  const std::string& name() const { return name_; }
  bool readFreeField() const { return readFreeField_; }
  // True when another QuillBox held the catalog's lock at the last load.
  bool inUse() const { return inUse_; }

  int capacity() const { return capacity_; }
  std::int32_t deadEntries() const { return deadEntries_; }
  std::int32_t deadCommentBytes() const { return deadCommentBytes_; }
  // The occupied slots in slot order; row r is disks()[r - 1].
  const std::vector<DiskRecord>& disks() const { return disks_; }
  int usedCount() const { return static_cast<int>(disks_.size()); }
  std::int32_t totalFiles() const { return totalFiles_; }
  // The larger of capacity and the longest file list.
  int largestList() const { return largestList_; }
  // File size in K as of the last load, at least 2.
  int sizeK() const { return sizeK_; }
  // Percentage of dead space, from the current file size; 0 with no disks.
  int FreePercent();

  // File position of slot number 1..capacity.
  std::int32_t SlotPosition(int slotNumber) const;
  // Position where the next appended record will start (file size + 1).
  Result<std::int32_t> EndPosition();

  // All capacity slots in file order, in one read.
  Result<std::vector<DiskSlot>> ReadSlots();
  Result<DiskSlot> ReadDiskSlot(std::int32_t slotPos);
  // The position of the first slot whose name equals name (blank padded to
  // 11, compared byte for byte); none when there is none.
  Result<std::optional<std::int32_t>> FindDiskSlot(std::string_view name);
  // The position of the first empty or deleted slot; none when the catalog is full.
  Result<std::optional<std::int32_t>> FindFreeSlot();
  CatalogResult WriteDiskSlot(std::int32_t slotPos, std::string_view name, std::int32_t listPos,
                              std::int16_t fileCount, std::int16_t freeK);
  // Rewrites the whole slot table (capacity slots) in one write.
  CatalogResult WriteAllSlots(const std::vector<DiskSlot>& slots);
  CatalogResult MarkSlotDeleted(std::int32_t slotPos);

  // Appends an entry (name padded or cut to 12, no comment). A failed write
  // leaves the file as it was. entryPos, when given, receives its position.
  CatalogResult AppendFileEntry(std::string_view name, std::int32_t* entryPos = nullptr);
  // Appends one entry per name (padded or cut to 12, no comment) in a single
  // write. A failed write leaves the file as it was. firstPos receives the
  // position of the first entry (the end of the file when names is empty).
  CatalogResult AppendFileEntries(const std::vector<std::string>& names, std::int32_t& firstPos);
  // The same for entries that may have comments (at most 32767 characters
  // each): each comment is written after the list, in the same write, and
  // its entry points at it.
  CatalogResult AppendFileList(const std::vector<NewFileEntry>& entries, std::int32_t& listPos);
  // The fileCount entries at listPos, in one read.
  Result<std::vector<FileEntry>> ReadFileList(std::int32_t listPos, int fileCount);
  // The same entries as they are stored (kFileEntrySize bytes each: the name,
  // then the comment position), for scans that need no FileEntry objects.
  Result<std::string> ReadFileListBytes(std::int32_t listPos, int fileCount);
  // The same bytes without a copy; the view holds only until the next call
  // on this catalog.
  Result<std::string_view> ViewFileList(std::int32_t listPos, int fileCount);
  // Points the entry at entryPos to a comment record (or to none with 0).
  CatalogResult SetEntryCommentPos(std::int32_t entryPos, std::int32_t commentPos);

  // The comment at commentPos; empty text for a position of 0 or less.
  Result<std::string> ReadComment(std::int32_t commentPos);
  // The same without a copy; the view holds only until the next call on
  // this catalog.
  Result<std::string_view> ViewComment(std::int32_t commentPos);
  // Stores text as the comment of the entry at entryPos: in place when it is
  // not longer than the old one, else appended and the entry pointed at it.
  // newCommentPos receives the comment's position.
  CatalogResult WriteComment(std::int32_t entryPos, std::int32_t oldCommentPos, int oldLength,
                             std::string_view text, std::int32_t& newCommentPos);

  // Starts writing the file's new bytes to the disk in the background, for
  // a file that is flushed when it is complete (a rebuild).
  void StartWriteBack() { file_.StartWriteBack(); }

  CatalogResult AddDeadEntries(std::int32_t n);
  CatalogResult AddDeadCommentBytes(std::int32_t n);

 private:
  // Reads the header and the slots of the file just opened and builds the
  // disk table.
  CatalogResult ReadTable();
  CatalogResult Build(const std::vector<DiskSlot>& slots, std::int64_t size);
  // Reads every list of an occupied slot and the length of every comment it
  // points at; kDamaged when one lies outside the data area.
  CatalogResult CheckContents();
  // Makes the read-ahead window hold the length bytes at 1-based position
  // of a file of size bytes. 0 or an errno value.
  [[nodiscard]] int FillWindow(std::int64_t position, std::int64_t length, std::int64_t size);
  bool InWindow(std::int64_t position, std::int64_t length) const;
  int SlotSize() const { return readFreeField_ ? kDiskSlotSize : kVersion6SlotSize; }
  // Position of the first byte after the slot table.
  std::int64_t DataStart() const;
  CatalogResult FileSize(std::int64_t& size);
  // EndPosition for the writes, which keep the host's errno.
  CatalogResult FileEnd(std::int32_t& position);
  // The slot table's bytes (capacity slots), in one read.
  CatalogResult ReadSlotTable(std::string& table);
  // The slots of such a table.
  std::vector<DiskSlot> DecodeSlots(const std::string& table) const;
  CatalogResult CheckSlotPos(std::int32_t slotPos) const;
  CatalogResult CheckSlotContents(std::int32_t listPos, int fileCount);
  CatalogResult WriteAt(std::int64_t position, const std::string& bytes);
  CatalogResult Append(const std::string& bytes, std::int32_t& position);
  // Appends bytes at end, the position EndPosition gave.
  CatalogResult AppendAt(std::int32_t end, const std::string& bytes, std::int32_t& position);
  CatalogResult AddToCounter(std::int32_t& counter, std::int64_t offset, std::int32_t n);

  CatalogResult Damaged(std::string_view reason) const;
  CatalogResult ReadError(int error) const;
  CatalogResult WriteError(int error) const;
  CatalogResult BadArgument(std::string_view what) const;

  // Bytes read ahead from the file for the reads that follow one another (a
  // list, then its comments); every write of ours drops them.
  static constexpr std::int64_t kReadWindowSize = 256 * 1024;
  struct ReadWindow {
    std::int64_t start = 0;  // file offset of bytes[0]
    std::string bytes;
  };

  File file_;
  // The host path of the file, as it was found at the load.
  std::string path_;
  // This open file holds the lock, or another QuillBox does.
  bool locked_ = false;
  bool inUse_ = false;
  ReadWindow window_;
  // The lists and comments have been checked (at checkedSize_ bytes) and
  // written only by us since.
  bool contentsChecked_ = false;
  std::int64_t checkedSize_ = 0;
  std::string home_;
  std::string name_;
  bool readFreeField_ = true;
  // Opened by LoadForReading: never written, holds no lock.
  bool readOnly_ = false;
  int capacity_ = 0;
  std::int32_t deadEntries_ = 0;
  std::int32_t deadCommentBytes_ = 0;
  std::vector<DiskRecord> disks_;
  std::int32_t totalFiles_ = 0;
  int largestList_ = 0;
  int sizeK_ = 0;
};

// Writes home/name as a catalog of slots empty slots (0 to 32767). The name
// must be one a catalog may have (UnusableCatalogName): never the scratch
// catalog's. An existing file is never replaced (kExists); a failed write
// removes the partial file. On success the message is " Database " + name +
// " created O.K.".
CatalogResult CreateCatalog(const std::string& home, const std::string& name, int slots);

// The bytes of a new catalog file of slots empty slots.
std::string EmptyCatalogBytes(int slots);

}  // namespace qb
