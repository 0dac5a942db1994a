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
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_format.h"
#include "platform/file.h"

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
};

struct CatalogResult {
  CatalogStatus status = CatalogStatus::kOk;
  int error = 0;        // errno when the host refused, else 0
  std::string message;  // the text for the user; CreateCatalog also fills it on success
  bool ok() const { return status == CatalogStatus::kOk; }
};

// One occupied slot, as the lists and reports show it.
struct DiskRecord {
  std::string diskName;  // 11 characters as stored
  std::int32_t listPos = 0;
  std::int16_t fileCount = 0;
  std::string freeText;  // 4 characters, see FreeText
};

// An entry to append: its name and, when it has one, its comment.
struct NewFileEntry {
  std::string name;
  std::optional<std::string> comment;
};

class Catalog {
 public:
  // Opens home/name and builds the disk table. readFreeField false reads the
  // older 17-byte slots (for conversion); such a catalog is opened read-only.
  // On failure the catalog that was loaded before stays loaded, unchanged.
  CatalogResult Load(const std::string& home, const std::string& name, bool readFreeField = true);
  // Load again from the same file, after a command changed slots.
  CatalogResult Reload();
  void Close();

  bool is_open() const { return file_.is_open(); }
  const std::string& home() const { return home_; }
  const std::string& name() const { return name_; }
  bool readFreeField() const { return readFreeField_; }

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
  CatalogResult EndPosition(std::int32_t& position);

  // All capacity slots in file order, in one read.
  CatalogResult ReadSlots(std::vector<DiskSlot>& slots);
  CatalogResult ReadDiskSlot(std::int32_t slotPos, DiskSlot& slot);
  // slotPos becomes the first slot whose name equals name (blank padded to
  // 11, compared byte for byte), or 0 when there is none.
  CatalogResult FindDiskSlot(std::string_view name, std::int32_t& slotPos);
  // slotPos becomes the first empty or deleted slot, or 0 when the catalog is full.
  CatalogResult FindFreeSlot(std::int32_t& slotPos);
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
  CatalogResult ReadFileList(std::int32_t listPos, int fileCount, std::vector<FileEntry>& entries);
  // The same entries as they are stored (kFileEntrySize bytes each: the name,
  // then the comment position), for scans that need no FileEntry objects.
  CatalogResult ReadFileListBytes(std::int32_t listPos, int fileCount, std::string& bytes);
  // The same bytes without a copy; the view holds only until the next call
  // on this catalog.
  CatalogResult ViewFileList(std::int32_t listPos, int fileCount, std::string_view& view);
  // Points the entry at entryPos to a comment record (or to none with 0).
  CatalogResult SetEntryCommentPos(std::int32_t entryPos, std::int32_t commentPos);

  // The comment at commentPos; empty text for a position of 0 or less.
  CatalogResult ReadComment(std::int32_t commentPos, std::string& text);
  // The same without a copy; the view holds only until the next call on
  // this catalog.
  CatalogResult ViewComment(std::int32_t commentPos, std::string_view& text);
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
  CatalogResult Build(const std::vector<DiskSlot>& slots, std::int64_t size);
  // Reads every list of an occupied slot and the length of every comment it
  // points at; kDamaged when one lies outside the data area.
  CatalogResult CheckContents();
  // Makes the read-ahead window hold the length bytes at 1-based position
  // of a file of size bytes. 0 or an errno value.
  int FillWindow(std::int64_t position, std::int64_t length, std::int64_t size);
  // Those bytes into out, through the window.
  int ReadThroughWindow(std::int64_t position, std::int64_t length, std::int64_t size,
                        std::string& out);
  bool InWindow(std::int64_t position, std::int64_t length) const;
  int SlotSize() const { return readFreeField_ ? kDiskSlotSize : kVersion6SlotSize; }
  // Position of the first byte after the slot table.
  std::int64_t DataStart() const;
  CatalogResult FileSize(std::int64_t& size);
  CatalogResult CheckWritable();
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
  ReadWindow window_;
  // The lists and comments have been checked (at checkedSize_ bytes) and
  // written only by us since.
  bool contentsChecked_ = false;
  std::int64_t checkedSize_ = 0;
  std::string home_;
  std::string name_;
  bool readFreeField_ = true;
  int capacity_ = 0;
  std::int32_t deadEntries_ = 0;
  std::int32_t deadCommentBytes_ = 0;
  std::vector<DiskRecord> disks_;
  std::int32_t totalFiles_ = 0;
  int largestList_ = 0;
  int sizeK_ = 0;
};

// Writes home/name as a catalog of slots empty slots (0 to 32767). An
// existing file is never replaced (kExists), except the scratch catalog
// kTempCatalogName; a failed write removes the partial file. On success the
// message is " Database " + name + " created O.K.".
CatalogResult CreateCatalog(const std::string& home, const std::string& name, int slots);

}  // namespace qb
