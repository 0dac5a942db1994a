/*
 * Links a catalog to its collection index. Diskette reads are turned into index rows, and each
 * disk's key is derived from its trimmed name, its file names, its list position and its free K.
 * SessionIndex opens the index lazily for the current catalog, remembers why it became unusable
 * and gathers notices for TellIndexNotice. Single writes retry once after a damaged index has been
 * set aside. IndexRun batches many diskettes into one write run, fed to a writer thread through a
 * bounded queue; Finish commits the run and reports the names that were not written.
 */
#include "command/index_upkeep.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <new>
#include <system_error>
#include <utility>

#include "catalog/catalog_format.h"
#include "command/command_failure.h"
#include "command/session.h"
#include "index/index_file.h"
#include "platform/cleanup.h"
#include "platform/cp437.h"
#include "platform/home.h"
#include "platform/text.h"

namespace qb {

namespace {

// Folders and devices map directly; an image file's kind is taken from its image type.
SourceKind KindOf(const DisketteSource& source) {
  switch (source.kind) {
    case DisketteSource::Kind::kFolder: return SourceKind::kFolder;
    case DisketteSource::Kind::kDevice: return SourceKind::kBlockDevice;
    case DisketteSource::Kind::kImageFile: break;
  }
  return SourceKindOfImage(source.imageKind);
}

FatVolumeFacts FactsOf(const VolumeFacts& volume) {
  FatVolumeFacts facts;
  facts.fatType = volume.fatType;
  facts.bytesPerSector = static_cast<int>(volume.bytesPerSector);
  facts.sectorsPerCluster = static_cast<int>(volume.sectorsPerCluster);
  facts.totalSectors = volume.totalSectors;
  facts.mediaByte = volume.mediaByte;
  facts.serial = volume.serial;
  // The OEM name is taken as code page 437 bytes and stored as UTF-8.
  facts.oemName = Cp437ToUtf8(volume.oemName);
  return facts;
}

Hashes HashesOf(const ContentDigests& digests) {
  return Hashes{digests.crc32, digests.md5, digests.sha1};
}

BadSector BadSectorOf(const FoundBadSector& found) {
  return BadSector{static_cast<int>(found.address.cylinder), static_cast<int>(found.address.head),
                   static_cast<int>(found.address.sector), static_cast<std::int64_t>(found.offset)};
}

// An entry with a negative archive index lies on the diskette itself and gets its full directory
// facts. Any other entry is an archive member: its path on the diskette becomes the archive path,
// and its own path comes from the member facts.
IndexedEntry EntryOf(const DisketteContents& contents, const DisketteEntry& entry, bool onFat) {
  IndexedEntry row;
  row.shortName = Cp437ToUtf8(WithoutTrailingBlanks(entry.name));
  const std::string path = Cp437ToUtf8(PathOnDiskette(contents, entry));
  if (entry.archive < 0) {
    row.path = path;
    row.longName = entry.longName;
    row.size = entry.size;
    row.dosDate = entry.date;
    row.dosTime = entry.time;
    row.attributes = static_cast<std::uint8_t>(entry.attribute);
    // The first cluster is kept only when the source has a FAT volume.
    if (onFat) row.firstCluster = entry.firstCluster;
    if (entry.digests) row.hashes = HashesOf(*entry.digests);
    row.onBadSector = entry.onBadSector;
    row.runs.reserve(entry.runs.size());
    for (const ImageRun& run : entry.runs) {
      row.runs.push_back(ByteRun{static_cast<std::int64_t>(run.fileOffset),
                                 static_cast<std::int64_t>(run.imageOffset),
                                 static_cast<std::int64_t>(run.length)});
    }
    return row;
  }
  ArchiveMember member;
  member.archivePath = path;
  if (entry.member) {
    const MemberFacts& facts = *entry.member;
    row.path = facts.storedPath;
    row.size = facts.size;
    row.dosDate = facts.date;
    row.dosTime = facts.time;
    member.compressedSize = facts.compressedSize;
    member.method = facts.method;
    member.headerCrc = facts.headerCrc;
  } else {
    // A member without read facts is indexed with its short name as its path.
    row.path = row.shortName;
  }
  row.member = std::move(member);
  return row;
}

}  // namespace

// Returns the open index for this catalog, opening it on first use. A change of home or catalog
// name closes what was held, so an unusable mark left by one catalog never blocks another. Once
// the catalog is marked unusable, the call keeps returning null without trying again until Close.
CollectionIndex* SessionIndex::Of(const Catalog& catalog) {
  if (!catalog.isOpen()) return nullptr;
  if (catalog.home() != home_ || catalog.name() != catalogName_) {
    Close();
    home_ = catalog.home();
    catalogName_ = catalog.name();
  }
  if (unusable_) return nullptr;
  if (index_) return &*index_;
  Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home_, catalogName_);
  if (!opened.ok()) {
    // Told once, as a notice is: why the catalog goes on without its index
    // (a file system without locks, a journal that could not be kept aside).
    notice_ = opened.error().message;
    unusable_ = true;
    unusableWhy_ = opened.error().message;
    return nullptr;
  }
  if (!opened->notice.empty()) Notice(opened->notice);
  // damageMet_ stays true until Close, even if later opens find the index sound.
  damageMet_ = damageMet_ || opened->damaged;
  index_.emplace(std::move(opened->index));
  return &*index_;
}

// Returns true only when the error was damage and the index could be set aside and remade, in
// which case the caller may retry through Of. Any other error, or a failed set-aside, drops the
// index and marks it unusable with the reason.
bool SessionIndex::Failed(const Error& error) {
  if (!index_) return false;
  if (error.code == kIndexDamaged) {
    damageMet_ = true;
    Result<std::string> remade = index_->SetAside(error);
    if (remade.ok()) {
      if (!remade->empty()) Notice(*remade);
      return true;
    }
    unusableWhy_ = remade.error().message;
  } else {
    unusableWhy_ = error.message;
  }
  index_.reset();
  unusable_ = true;
  return false;
}

// Hands over the gathered notices and empties them, so each notice is told once.
std::string SessionIndex::TakeNotice() { return std::exchange(notice_, std::string()); }

void SessionIndex::Notice(const std::string& notice) {
  // Skips empty notices and any text already gathered, so a notice that repeats is told only once;
  // separate notices are joined with a blank.
  if (notice.empty() || notice_.find(notice) != std::string::npos) return;
  notice_ += (notice_.empty() ? "" : " ") + notice;
}

void SessionIndex::Close() {
  index_.reset();
  unusable_ = false;
  damageMet_ = false;
  unusableWhy_.clear();
  home_.clear();
  catalogName_.clear();
}

// The key pairs the name without its trailing blanks with a list key built from the fingerprint of
// that name and the file names, together with the list position and the free K.
CatalogDisk IndexKeyOf(std::string_view diskName, const std::vector<std::string>& names,
                       std::int32_t listPos, std::int16_t freeK) {
  const std::string name = WithoutTrailingBlanks(diskName);
  return CatalogDisk{name, ListKey(ListFingerprint(name, names), listPos, freeK)};
}

Result<CatalogDisk> CatalogIndexKey(Catalog& catalog, const DiskRecord& disk, Fingerprint* list) {
  QB_TRY_ASSIGN(const std::vector<FileEntry> entries,
                catalog.ReadFileList(disk.listPos, disk.fileCount));
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const FileEntry& entry : entries) names.push_back(entry.fileName);
  // Only the fingerprint of the name and file names is handed back, without the position or the
  // free K.
  if (list != nullptr) *list = ListFingerprint(WithoutTrailingBlanks(disk.diskName), names);
  return IndexKeyOf(disk.diskName, names, disk.listPos, disk.freeK);
}

Result<std::vector<CatalogDisk>> CatalogIndexKeys(Catalog& catalog,
                                                  std::vector<Fingerprint>* lists) {
  std::vector<CatalogDisk> keys;
  keys.reserve(catalog.disks().size());
  // lists is sized in advance so that each fingerprint lands at its disk's index in the table.
  if (lists != nullptr) lists->assign(catalog.disks().size(), Fingerprint{});
  for (std::size_t k = 0; k < catalog.disks().size(); ++k) {
    // The first file list that cannot be read fails the whole call, and the keys gathered so far
    // are dropped.
    QB_TRY_ASSIGN(CatalogDisk key, CatalogIndexKey(catalog, catalog.disks()[k],
                                                   lists != nullptr ? &(*lists)[k] : nullptr));
    keys.push_back(std::move(key));
  }
  return keys;
}

namespace {

DiskRecord RecordOf(const DiskSlot& slot) {
  DiskRecord disk;
  disk.diskName = slot.diskName;
  disk.listPos = slot.listPos;
  disk.fileCount = slot.fileCount;
  disk.freeK = slot.freeK;
  return disk;
}

}  // namespace

// Reads the slots from the catalog itself rather than from its disk table, and skips free slots.
Result<std::vector<CatalogDisk>> CatalogFileKeys(Catalog& catalog) {
  QB_TRY_ASSIGN(const std::vector<DiskSlot> slots, catalog.ReadSlots());
  std::vector<CatalogDisk> keys;
  for (const DiskSlot& slot : slots) {
    if (slot.IsFree()) continue;
    QB_TRY_ASSIGN(CatalogDisk key, CatalogIndexKey(catalog, RecordOf(slot)));
    keys.push_back(std::move(key));
  }
  return keys;
}

Result<CatalogDisk> SlotListKey(Catalog& catalog, std::int32_t slotPos, Fingerprint& list) {
  QB_TRY_ASSIGN(const DiskSlot slot, catalog.ReadDiskSlot(slotPos));
  return CatalogIndexKey(catalog, RecordOf(slot), &list);
}

// The key a list appended now would have: it starts at the catalog's current end position and
// carries the contents' entry names and free K.
Result<CatalogDisk> NextListKey(Catalog& catalog, std::string_view label,
                                const DisketteContents& contents) {
  QB_TRY_ASSIGN(const std::int32_t end, catalog.EndPosition());
  return IndexKeyOf(label, EntryNames(contents), end, FreeK(contents.freeBytes));
}

// A new place has no key. For a known place, the names come from oldList, which ReadOldList must
// already have filled; the name, position and free K come from the slot as it is stored.
Result<std::optional<CatalogDisk>> PlaceListKey(Catalog& catalog, const DiskPlace& place) {
  if (!place.known) return std::optional<CatalogDisk>();
  QB_TRY_ASSIGN(const DiskSlot slot, catalog.ReadDiskSlot(place.slotPos));
  std::vector<std::string> names;
  names.reserve(place.oldList.size());
  for (const FileEntry& entry : place.oldList) names.push_back(entry.fileName);
  return std::optional<CatalogDisk>(IndexKeyOf(slot.diskName, names, slot.listPos, slot.freeK));
}

// The key after StoreDiskette has written the slot: the slot's name, position and free K, combined
// with the new contents' names.
CatalogDisk StoredListKey(const DiskSlot& slot, const DisketteContents& contents) {
  return IndexKeyOf(slot.diskName, EntryNames(contents), slot.listPos, slot.freeK);
}

DisketteRows RowsOf(const CatalogDisk& key, const DisketteContents& contents) {
  DisketteRows rows;
  IndexedDisk& disk = rows.disk;
  disk.name = key.name;
  disk.fingerprint = key.fingerprint;
  const DisketteSource& source = contents.source;
  disk.sourcePath = source.hostPath;
  disk.sourceKind = KindOf(source);
  disk.imageSize = source.imageSize;
  disk.imageMtimeNs = source.imageMtimeNs;
  if (source.device) disk.sourceDevice = static_cast<std::int64_t>(*source.device);
  if (source.inode) disk.sourceInode = static_cast<std::int64_t>(*source.inode);
  if (source.volume) disk.volume = FactsOf(*source.volume);
  // The read time is stamped when the rows are built; inside IndexRun this can happen on the
  // writer thread.
  disk.readTime = static_cast<std::int64_t>(std::time(nullptr));
  disk.programVersion = std::string(kProgramVersion);
  disk.hashed = contents.hashed;
  if (source.image) disk.image = HashesOf(*source.image);
  if (source.decoded) {
    disk.decodedSize = source.decoded->size;
    disk.decoded = HashesOf(*source.decoded);
  }
  for (const FoundBadSector& found : contents.badSectors)
    disk.badSectors.push_back(BadSectorOf(found));
  rows.entries.reserve(contents.entries.size());
  // A source with volume facts is taken as FAT, which decides whether first clusters are kept.
  const bool onFat = source.volume.has_value();
  for (const DisketteEntry& entry : contents.entries)
    rows.entries.push_back(EntryOf(contents, entry, onFat));
  return rows;
}

std::string IndexNotWritten(const Error& error, std::string_view leaves) {
  std::string said = error.message;
  // Drops a final period so that the result reads as one sentence: "X." and "Y" give "X; Y.".
  if (!said.empty() && said.back() == '.') said.pop_back();
  return said + "; " + std::string(leaves) + ".";
}

namespace {

// The refusal when rows that would pass for a new list cannot be marked.
Error CannotClearWay(const std::string& name, const std::string& why) {
  std::string reason = why;
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  return Fail(kIndexFailed, "its rows in the index could not be marked out of date (" + reason +
                                "), so the catalog keeps its list of " + name);
}

}  // namespace

// Before a list is stored, marks as out of date any index rows whose name and fingerprint equal
// next, so that those rows cannot pass for the new list. When now shares next's fingerprint, the
// catalog's own rows would match, so failing to check or mark them refuses the store. With
// different fingerprints, an unreadable index is no obstacle. Two attempts allow one retry after a
// set-aside.
Status ClearWayForList(SessionIndex& index, const Catalog& catalog, const CatalogDisk& next,
                       const std::optional<CatalogDisk>& now) {
  const bool sameKey = now && now->fingerprint == next.fingerprint;
  for (int attempt = 0; attempt < 2; ++attempt) {
    CollectionIndex* open = index.Of(catalog);
    // An index that cannot be read hides its rows: only those of the list
    // the catalog holds are known to pass for the new one then.
    if (open == nullptr) {
      if (!sameKey) return Ok();
      return CannotClearWay(next.name, index.unusableWhy());
    }
    Result<std::vector<CatalogDisk>> stored = open->StoredDisks();
    if (!stored.ok()) {
      // A damaged index set aside leaves a new one, without the rows.
      if (!index.Failed(stored.error()) && sameKey)
        return CannotClearWay(next.name, stored.error().message);
      // After a set-aside the loop retries against the fresh index. When Failed returned false and
      // the keys differ, the next Of returns null, and that path returns Ok.
      continue;
    }
    const bool passes = std::any_of(stored->begin(), stored->end(), [&](const CatalogDisk& d) {
      return d.name == next.name && d.fingerprint == next.fingerprint;
    });
    if (!passes) return Ok();
    Status marked = open->MarkOutOfDate(next.name);
    if (marked.ok()) return Ok();
    if (!index.Failed(marked.error())) return CannotClearWay(next.name, marked.error().message);
  }
  // Reached only after two set-asides in a row; the fresh index then holds no rows that could
  // pass.
  return Ok();
}

// Writes one diskette's rows, replacing any rows under its name. With kKeep, the strings returned
// by ReplaceDiskKeepingDigests are passed back; the other path returns an empty list.
Result<std::vector<std::string>> IndexDiskette(SessionIndex& index, const Catalog& catalog,
                                               const DisketteRows& rows, RecordedDigests digests) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    CollectionIndex* open = index.Of(catalog);
    if (open == nullptr) return Fail(kIndexFailed, index.unusableWhy());
    Result<std::vector<std::string>> written =
        digests == RecordedDigests::kKeep ? open->ReplaceDiskKeepingDigests(rows.disk, rows.entries)
                                          : [&]() -> Result<std::vector<std::string>> {
      QB_TRY(open->ReplaceDisk(rows.disk, rows.entries));
      return std::vector<std::string>();
    }();
    if (written.ok()) return written;
    // Damage: the rows go into the new index made in its place.
    if (!index.Failed(written.error())) return written;
  }
  // Reached only when the index was set aside on both attempts.
  return Fail(kIndexFailed, "The index of " + catalog.name() + " is damaged again at once.");
}

Status UnindexDisk(SessionIndex& index, const Catalog& catalog, std::string_view diskName) {
  CollectionIndex* open = index.Of(catalog);
  if (open == nullptr) return Fail(kIndexFailed, index.unusableWhy());
  // The name is trimmed to match the form used in the keys.
  Status deleted = open->DeleteDisk(WithoutTrailingBlanks(diskName));
  // A damaged index set aside holds no rows of the disk any more.
  if (!deleted.ok() && !index.Failed(deleted.error())) return deleted;
  return Ok();
}

// Pairs old and new fingerprints by disk name. Disks found only in after are left out, and with
// duplicate names in before the first one wins, because emplace keeps an existing key.
std::vector<KeyChange> KeyChangesOf(const std::vector<CatalogDisk>& before,
                                    const std::vector<CatalogDisk>& after) {
  std::unordered_map<std::string, Fingerprint> old;
  for (const CatalogDisk& disk : before) old.emplace(disk.name, disk.fingerprint);
  std::vector<KeyChange> changes;
  changes.reserve(after.size());
  for (const CatalogDisk& disk : after) {
    const auto found = old.find(disk.name);
    if (found != old.end())
      changes.push_back(KeyChange{disk.name, found->second, disk.fingerprint});
  }
  return changes;
}

Status RekeyIndex(SessionIndex& index, const Catalog& catalog,
                  const std::vector<KeyChange>& changes) {
  CollectionIndex* open = index.Of(catalog);
  if (open == nullptr) return Fail(kIndexFailed, index.unusableWhy());
  Status rekeyed = open->Rekey(changes);
  // A damaged index set aside holds no rows to rekey.
  if (!rekeyed.ok() && !index.Failed(rekeyed.error())) return rekeyed;
  return Ok();
}

Status CarryIndexRows(const std::string& home, const std::string& from, const std::string& to,
                      const std::vector<KeyChange>& changes) {
  const Result<std::string> fileName = IndexFileName(from);
  struct stat st {};
  // When there is no index file name or no file under it for from, there is nothing to carry, so
  // the call returns Ok.
  if (!fileName.ok() || ::lstat(HomeFile(home, *fileName).c_str(), &st) != 0) return Ok();
  QB_TRY_ASSIGN(CollectionIndex::Opened source, CollectionIndex::Open(home, from));
  QB_TRY_ASSIGN(CollectionIndex::Opened target, CollectionIndex::Open(home, to));
  // A failure leaves the new catalog without rows: they are read again.
  return source.index.CarryDisksInto(target.index, changes);
}

void TellIndexNotice(Session& session) {
  std::string notice = session.index.TakeNotice();
  // Gathered notices reach the user through the command's failure message.
  if (!notice.empty()) FailCommand(session, std::move(notice));
}

namespace {

// Diskettes that may wait for the writer: enough to ride out one slow
// diskette, few enough that a long run holds little.
constexpr std::size_t kMostWaiting = 16;

}  // namespace

// Opens a write run, retrying once if a damaged index is set aside, then loads the committed keys
// and starts the writer thread. A failure is kept in failure_ and leaves run_ empty, so Put
// afterwards only records names as pending.
IndexRun::IndexRun(SessionIndex& index, const Catalog& catalog) : index_(index), catalog_(catalog) {
  CollectionIndex* open = index.Of(catalog);
  if (open == nullptr) {
    failure_ = Fail(kIndexFailed, index.unusableWhy());
    return;
  }
  for (int attempt = 0; attempt < 2 && !run_; ++attempt) {
    Result<IndexWriteRun> run = open->BeginRun();
    if (run.ok()) {
      run_.emplace(std::move(run).value());
      break;
    }
    failure_ = run.error();
    // A damaged index set aside leaves a new one to write into.
    if (!index.Failed(run.error()) || (open = index.Of(catalog)) == nullptr) return;
  }
  if (!run_) return;
  // A successful retry clears the error left by the first attempt.
  failure_.reset();
  ReadCommitted();
  if (!run_) return;
  try {
    // The thread starts only once run_ and committed_ are in place, because Write uses run_.
    writer_ = std::thread([this] { Write(); });
  } catch (const std::system_error&) {
    // No thread to be had: Put writes on the caller's.
  }
}

IndexRun::~IndexRun() {
  // Queued diskettes are dropped, and run_ is released without a call to Commit.
  StopWriter(true);
  run_.reset();
}

// Reloads the names and fingerprints the index holds. pending_ is cleared because this runs only
// when no run exists yet or right after a commit, with the writer idle.
void IndexRun::ReadCommitted() {
  committed_.clear();
  pending_.clear();
  CollectionIndex* open = index_.Of(catalog_);
  Result<std::vector<CatalogDisk>> stored =
      open != nullptr ? open->StoredDisks() : Fail(kIndexFailed, index_.unusableWhy());
  if (!stored.ok()) {
    Failed(stored.error());
    return;
  }
  for (CatalogDisk& disk : *stored) committed_.emplace(std::move(disk.name), disk.fingerprint);
}

void IndexRun::Failed(const Error& error) {
  // Only the first error is kept.
  if (!failure_) failure_ = error;
  // The run's rows go with it; a damaged index is set aside only then.
  run_.reset();
  if (index_.Failed(error)) setAside_ = true;
}

// Writer thread loop: takes one diskette at a time under the mutex, then builds and adds its rows
// outside the lock. It ends on a drop, on a failure, or on a stop with an empty queue. A failed
// add records failure_ and empties the queue, while the names stay in pending_.
void IndexRun::Write() {
  for (;;) {
    Waiting next;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
      // stopping_ without dropping_ lets the queue drain before the thread ends.
      if (waiting_.empty() || dropping_ || failure_) return;
      next = std::move(waiting_.front());
      waiting_.pop_front();
      // busy_ tells WaitIdle that a diskette has left the queue but is not yet written.
      busy_ = true;
    }
    // Wakes Put when it is waiting for room in the queue.
    changed_.notify_all();
    Status added = Ok();
    try {
      const DisketteRows rows = RowsOf(next.key, next.contents);
      added = run_->Add(rows.disk, rows.entries);
    } catch (const std::bad_alloc&) {
      // Running out of memory while building rows becomes an index failure instead of an exception
      // that would end the thread.
      added = Fail(kIndexFailed, "Unable to write to the index (not enough memory).");
    }
    {
      const std::lock_guard lock(mutex_);
      busy_ = false;
      if (!added.ok()) {
        failure_ = added.error();
        waiting_.clear();
      }
    }
    changed_.notify_all();
    if (!added.ok()) return;
  }
}

void IndexRun::WaitIdle() {
  if (!writer_.joinable()) return;
  std::unique_lock lock(mutex_);
  // Returns once the queue is empty and no add is under way, or as soon as a failure is recorded.
  // Without a writer thread, adds run on the caller's thread, so there is nothing to wait for.
  changed_.wait(lock, [&] { return (waiting_.empty() && !busy_) || failure_; });
}

void IndexRun::StopWriter(bool drop) {
  if (!writer_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    dropping_ = drop;
  }
  changed_.notify_all();
  writer_.join();
}

// Does the work of the free ClearWayForList inside the run, where committed_ tells whether rows
// with next's name and fingerprint are stored. flush runs first, and its failure is returned. Then
// the rows added so far are committed, the matching rows are marked out of date, and the result is
// committed again.
Status IndexRun::ClearWayForList(const CatalogDisk& next, const std::optional<CatalogDisk>& now,
                                 const std::function<Status()>& flush) {
  WaitIdle();
  // A writer failure is handled here on the caller's thread, only after the writer has gone idle.
  if (failure_ && run_) Failed(*failure_);
  if (!run_) {
    // Without the run nothing more is known of the rows than before it.
    if (now && now->fingerprint == next.fingerprint)
      return CannotClearWay(next.name, failure_ ? failure_->message : index_.unusableWhy());
    return Ok();
  }
  const auto found = committed_.find(next.name);
  if (found == committed_.end() || found->second != next.fingerprint) return Ok();
  QB_TRY(flush());
  Status marked = run_->CommitSoFar();
  if (marked.ok()) marked = run_->MarkOutOfDate(next.name);
  if (marked.ok()) marked = run_->CommitSoFar();
  if (!marked.ok()) {
    Failed(marked.error());
    return CannotClearWay(next.name, marked.error().message);
  }
  // Every diskette put so far is now committed, so committed_ is rebuilt and pending_ is emptied.
  ReadCommitted();
  return Ok();
}

// Records the name as pending first, so it is reported as not written unless a later commit clears
// it. Without a run, the rows are dropped. Without a writer thread, they are added at once.
// Otherwise the call blocks while 16 diskettes are waiting.
void IndexRun::Put(const CatalogDisk& key, DisketteContents contents) {
  pending_.push_back(key.name);
  if (!run_) return;
  if (!writer_.joinable()) {
    const DisketteRows rows = RowsOf(key, contents);
    if (Status added = run_->Add(rows.disk, rows.entries); !added.ok()) Failed(added.error());
    return;
  }
  std::unique_lock lock(mutex_);
  // Returns without queueing once the writer has failed; the name stays pending.
  changed_.wait(lock, [&] { return waiting_.size() < kMostWaiting || failure_; });
  if (failure_) return;
  waiting_.push_back(Waiting{key, std::move(contents)});
  lock.unlock();
  changed_.notify_all();
}

void IndexRun::Rekey(const std::vector<KeyChange>& changes) {
  WaitIdle();
  if (failure_ && run_) Failed(*failure_);
  if (!run_) return;
  // Rekeys only after the writer is idle and any writer failure has been handled.
  Status rekeyed = run_->Rekey(changes);
  // The rebuilt file is in place: its keys are committed at once.
  if (rekeyed.ok()) rekeyed = run_->CommitSoFar();
  if (!rekeyed.ok()) {
    Failed(rekeyed.error());
    return;
  }
  ReadCommitted();
}

// Lets the writer drain the queue, then commits the run. On success pending_ is emptied; on
// failure it names every diskette put since the last commit. The outcome carries the first failure
// and whether the index was set aside.
IndexRun::Outcome IndexRun::Finish() {
  StopWriter(false);
  if (failure_ && run_) Failed(*failure_);
  if (run_) {
    Status committed = run_->Commit();
    if (committed.ok()) {
      run_.reset();
      pending_.clear();
    } else {
      Failed(committed.error());
    }
  }
  Outcome outcome;
  outcome.failure = failure_;
  outcome.setAside = setAside_;
  outcome.notWritten = std::move(pending_);
  // Clears the moved-from vector so that its contents are defined.
  pending_.clear();
  return outcome;
}

}  // namespace qb
