// The collection index: an SQLite database NAME.QXI beside each catalog
// NAME.QX7 in the home, holding what each diskette holds in full (its
// source, its volume, every entry's path, size, date, attributes, long name,
// archive members, hashes, bad sectors and byte runs). A store like the
// catalog: it takes and gives plain records (index_records.h), and neither
// reads diskettes nor shows anything.
//
// The catalog stays the truth. Every disk's rows carry the fingerprint of
// the catalog list they describe (fingerprint.h), and every read takes the
// catalog's own list of disks with their current fingerprints: rows whose
// disk is not in it are absent, rows whose fingerprint differs are stale and
// are never given as current.
//
// Why a kill never leaves the index wrong: a command writes the catalog
// first and the index after it, each in one step of its own (the catalog by
// its rename or slot write, the index by one SQLite transaction per disk or
// per run, rows and fingerprint together). Killed between the two, the
// catalog holds the new list and the index the rows of the old one, under
// the old list's fingerprint: stale, so not shown as current, until the
// disk is read again. Killed during the index transaction, SQLite's journal
// takes the index back to its state before it. (A re-read that leaves the
// list's names as they were gives the same fingerprint; rows left from the
// reading before then still describe that very list.)
//
// One CollectionIndex is used by one thread at a time (a writer thread opens
// its own). Several programs may use one index: SQLite's locks and WAL journal let a
// reader go on while a writer writes (each read sees the index as it was
// when the read began, never half a disk), and a writer waits a few seconds
// for another writer before it gives up with an error.
//
// The file comes from outside and is checked before use (index_schema.h,
// sql_connection.h); values are checked as they are read. A file that is no
// index of this program is kept aside as NAME.QXI.D01 (the first free of
// .D01 to .D99) and a new one made in its place, with a notice for the
// caller to show once. Errors (Error::code) are kIndexDamaged, after which
// SetAside does the same, or kIndexFailed (a lock held too long, a full
// disk, a refused file): the catalog goes on without the index then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/fingerprint.h"
#include "index/index_records.h"
#include "platform/result.h"

namespace qb {

// Far from the codes of the other layers (errno values, catalog statuses),
// so that an error of the index is never taken for one of theirs.
inline constexpr int kIndexDamaged = 0x5142'4901;
inline constexpr int kIndexFailed = 0x5142'4902;
inline bool IsIndexError(const Error& error) {
  return error.code == kIndexDamaged || error.code == kIndexFailed;
}

// A disk of the catalog as the index is asked about it: its name and the
// fingerprint of its list now.
struct CatalogDisk {
  std::string name;
  Fingerprint fingerprint;
};

enum class DiskState { kAbsent, kStale, kCurrent };

struct IndexState;
class IndexView;
class IndexWriteRun;

// What a re-read for hashes found, for the rows of one current disk: each
// file as read now (its path, size, date, time, first cluster, hashes and
// bad-sector flag), by its place in the catalog list.
struct FileHashes {
  std::size_t position = 0;
  IndexedEntry file;
};
struct HashUpdate {
  std::string name;
  Fingerprint fingerprint;                // of the list the hashes were taken for
  std::optional<std::int64_t> imageSize;  // the image file's size as read now
  Hashes image;
  std::optional<std::int64_t> decodedSize;
  Hashes decoded;
  std::vector<FileHashes> files;
  // Replaces the disk's bad sectors when given.
  std::optional<std::vector<BadSector>> badSectors;
  bool hashed = true;
};
// What became of a HashUpdate.
enum class HashWrite {
  kWritten,
  kAbsent,  // the index holds no rows of the disk
  kStale,   // its rows describe another list
  // A file or the image is not what the rows describe (another size, date,
  // time or first cluster, or a digest other than one recorded): nothing
  // is written.
  kChanged,
};

// A disk's list moved by a rebuild of the catalog: its rows describe the
// list when they carry oldKey, and then take newKey.
struct KeyChange {
  std::string name;
  Fingerprint oldKey;
  Fingerprint newKey;
};

class CollectionIndex {
 public:
  struct Opened;

  CollectionIndex();
  ~CollectionIndex();
  CollectionIndex(CollectionIndex&& other) noexcept;
  CollectionIndex& operator=(CollectionIndex&& other) noexcept;

  // Opens the index beside the catalog catalogName of home, making it when
  // it is missing and making a new one when it is damaged (notice then
  // says so: "The index NAME.QXI is damaged: ...; kept as NAME.QXI.D01, a
  // new one is made.").
  static Result<Opened> Open(const std::string& home, std::string_view catalogName);

  bool isOpen() const;
  const std::string& fileName() const;  // "NAME.QXI"
  const std::string& path() const;

  // ---- writes (each in one transaction, or inside the open run) ----
  // Opens a run: every disk added goes into one transaction, committed at
  // once by Commit (rolled back when the run goes without it).
  Result<IndexWriteRun> BeginRun();
  // Replaces the rows of disk.name by this reading: entries[k] describes
  // the k-th entry of the catalog list (so entries.size() entries).
  Status ReplaceDisk(const IndexedDisk& disk, const std::vector<IndexedEntry>& entries);
  // As ReplaceDisk, unless the disk's rows are current for the list read
  // (they carry disk.fingerprint) and record a digest that this reading
  // would replace with another or with none (the image's, or a file's of
  // the same path): then nothing is written, and the result names them
  // ("image", or the files' paths in list order). Empty when the rows were
  // written.
  Result<std::vector<std::string>> ReplaceDiskKeepingDigests(
      const IndexedDisk& disk, const std::vector<IndexedEntry>& entries);
  Status DeleteDisk(std::string_view name);
  // Marks the rows of the disk out of date (kOutOfDate): they stay, stale,
  // whatever list the catalog comes to hold under the name.
  Status MarkOutOfDate(std::string_view name);
  // After a rebuild of the catalog: the rows of each disk of changes that
  // carry its oldKey take its newKey; every other disk's rows are marked
  // out of date, so that no list the rebuilt file puts where an old one lay
  // can take them.
  Status Rekey(const std::vector<KeyChange>& changes);
  // Label Disk's rename. Rows current for oldFingerprint become current for
  // newFingerprint under the new name; stale rows move along and stay
  // stale. Rows of another disk at newName go.
  Status RenameDisk(std::string_view oldName, Fingerprint oldFingerprint, std::string_view newName,
                    Fingerprint newFingerprint);
  // Fills hashes into the rows of a current disk, in one transaction, when
  // every file and the image are still what the rows describe; else (and
  // for a stale or absent disk) nothing is written. A digest recorded is
  // never replaced by another, nor by none.
  Result<HashWrite> UpdateHashes(const HashUpdate& update);
  // Copies the rows of the disks of changes into target in one transaction,
  // with their keys changed as Rekey changes them (rows that do not carry a
  // disk's oldKey go out of date); names the index lacks are passed over.
  Status CarryDisksInto(CollectionIndex& target, const std::vector<KeyChange>& changes);

  // ---- reads ----
  // Every disk the index holds rows of, with the fingerprint they carry, by
  // name: what a command that prunes or refreshes the index starts from.
  Result<std::vector<CatalogDisk>> StoredDisks();
  // The index seen through the catalog's disks, in the catalog's order. One
  // view at a time: making another ends the use of the one before.
  Result<IndexView> View(const std::vector<CatalogDisk>& catalogDisks);

  // Closes a damaged index, keeps it aside as NAME.QXI.D01 (or the next free
  // name) and makes a new one; the notice to show for it. When another
  // program has set the file aside already, its new index is taken and the
  // notice is empty.
  Result<std::string> SetAside(const Error& damage);

  void Close();

 private:
  std::unique_ptr<IndexState> state_;
};

struct CollectionIndex::Opened {
  CollectionIndex index;
  std::string notice;    // empty, or said once to the user
  bool damaged = false;  // the file was damaged and is kept aside
};

// Disks added in one transaction.
class IndexWriteRun {
 public:
  IndexWriteRun(IndexWriteRun&& other) noexcept;
  IndexWriteRun& operator=(IndexWriteRun&&) = delete;
  ~IndexWriteRun();

  // As ReplaceDisk, inside the run. A record refused by its checks leaves
  // the run as it was; a write that fails ends the run, rolled back whole.
  Status Add(const IndexedDisk& disk, const std::vector<IndexedEntry>& entries);
  // As the index's own, inside the run.
  Status MarkOutOfDate(std::string_view name);
  Status Rekey(const std::vector<KeyChange>& changes);
  // Commits what the run wrote so far and goes on in a new transaction.
  Status CommitSoFar();
  Status Commit();

 private:
  friend class CollectionIndex;
  explicit IndexWriteRun(IndexState* state) : state_(state) {}
  // Rolls back what the run wrote, if it is still open.
  void End();
  IndexState* state_;
};

// A disk's record (stale too, for where it was read from) and, when
// current, its entries.
struct DiskRows {
  DiskState state = DiskState::kAbsent;
  IndexedDisk disk;                   // when not absent
  std::vector<IndexedEntry> entries;  // when current
};

// An entry of a current disk met by a scan.
struct ScannedEntry {
  std::size_t order = 0;     // the disk's place in the catalog's disks
  std::size_t position = 0;  // the entry's place in its list
  IndexedEntry entry;
};

// An entry of a current disk as the exports list it: only the fields they
// show, each checked as every value from the file is. The texts point into
// the row read and hold until the scan moves on.
struct ListedEntry {
  std::size_t order = 0;     // the disk's place in the catalog's disks
  std::size_t position = 0;  // the entry's place in its list
  std::string_view path;     // as IndexedEntry::path
  std::string_view shortName;
  std::string_view longName;  // empty when there is none
  std::int64_t size = 0;
  std::uint16_t dosDate = 0;
  std::uint16_t dosTime = 0;
  std::uint8_t attributes = 0;
  bool member = false;           // an archive member
  std::string_view archivePath;  // a member's archive
  std::string_view crc32;        // 8 lowercase hex digits; empty when not known
  std::string_view md5;          // as Hashes
  std::string_view sha1;
  bool onBadSector = false;
};

// Entries of the current disks in catalog order, then list order, each with
// its byte runs: one read of the index as it was when the scan began.
class EntryScan {
 public:
  EntryScan(EntryScan&& other) noexcept;
  EntryScan& operator=(EntryScan&&) = delete;
  ~EntryScan();
  // The next entry into entry (its strings reused); false at the end.
  Result<bool> Next(ScannedEntry& entry);

 private:
  friend class IndexView;
  struct Impl;
  explicit EntryScan(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The same entries as EntryScan, each with only what the exports show and
// nothing copied: the scan of a million rows that export --full makes.
class ListingScan {
 public:
  ListingScan(ListingScan&& other) noexcept;
  ListingScan& operator=(ListingScan&&) = delete;
  ~ListingScan();
  // The next entry into entry; false at the end.
  Result<bool> Next(ListedEntry& entry);

 private:
  friend class IndexView;
  struct Impl;
  explicit ListingScan(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct DupeFile {
  std::size_t order = 0;
  std::size_t position = 0;
  std::string path;
};
// Files of one size and SHA-1 on more than one disk.
struct DupeGroup {
  std::int64_t size = 0;
  std::string sha1;
  std::int64_t wastedBytes = 0;  // size times the copies beyond the first
  std::vector<DupeFile> files;   // catalog order, then list order
};

// A hashed disk every file of which is also on other disks.
struct RedundantDisk {
  std::size_t order = 0;
  std::vector<std::size_t> holders;    // the other disks with its files
  std::vector<std::size_t> identical;  // those of them with the very same files
};

// Some bytes as a DAT file lists them: a size and any of the hashes.
struct ContentQuery {
  std::int64_t size = 0;
  Hashes hashes;
};
struct ImageMatch {
  std::size_t order = 0;
  bool decoded = false;  // by its decoded image, not the image file
};
struct FileMatch {
  std::size_t order = 0;
  std::size_t position = 0;
  std::string path;
};

class IndexView {
 public:
  // The state of each catalog disk when the view was made.
  const std::vector<DiskState>& states() const { return states_; }

  // Every catalog disk's record (entries left empty), in catalog order.
  Result<std::vector<DiskRows>> ReadDisks();
  // One disk, with its entries (and their byte runs when asked) if current.
  Result<DiskRows> ReadDisk(std::size_t order, bool withRuns = false);
  Result<EntryScan> ScanEntries();
  Result<ListingScan> ScanListing();

  // Groups of files (not members) of at least minSize bytes, the same size
  // and SHA-1, on more than one current disk; the most wasted bytes first.
  Result<std::vector<DupeGroup>> FindDupes(std::int64_t minSize);
  // Current hashed disks all of whose files are also on other disks.
  Result<std::vector<RedundantDisk>> FindRedundantDisks();
  // Current disks whose image (or decoded image) has the size and hashes.
  Result<std::vector<ImageMatch>> FindImages(const ContentQuery& query);
  // Files of current disks with the size and hashes.
  Result<std::vector<FileMatch>> FindFiles(const ContentQuery& query);
  // FindImages for many queries (a DAT's roms) in one read of the index:
  // the answers in the queries' order.
  Result<std::vector<std::vector<ImageMatch>>> FindImages(const std::vector<ContentQuery>& queries);
  // For each query, the current disks with a file of its size and hashes,
  // each once, in catalog order (FindFiles without the paths, from the
  // index of contents alone), in one read of the index.
  Result<std::vector<std::vector<std::size_t>>> FindFileDisks(
      const std::vector<ContentQuery>& queries);

 private:
  friend class CollectionIndex;
  IndexView(IndexState* state, std::uint64_t generation, std::vector<DiskState> states)
      : state_(state), generation_(generation), states_(std::move(states)) {}
  Status CheckUsable() const;

  IndexState* state_;
  std::uint64_t generation_;
  std::vector<DiskState> states_;
};

}  // namespace qb
