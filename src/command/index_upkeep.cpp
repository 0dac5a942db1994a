#include "command/index_upkeep.h"

#include <sys/stat.h>

#include <ctime>
#include <new>
#include <system_error>
#include <utility>

#include "catalog/catalog_format.h"
#include "command/session.h"
#include "index/index_file.h"
#include "platform/cleanup.h"
#include "platform/cp437.h"
#include "platform/home.h"
#include "platform/text.h"

namespace qb {

namespace {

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
    row.path = row.shortName;
  }
  row.member = std::move(member);
  return row;
}

}  // namespace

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
    return nullptr;
  }
  if (!opened->notice.empty()) notice_ = opened->notice;
  index_.emplace(std::move(opened->index));
  return &*index_;
}

void SessionIndex::Failed(const Error& error) {
  if (!index_) return;
  if (error.code == kIndexDamaged) {
    Result<std::string> remade = index_->SetAside(error);
    if (remade.ok()) {
      if (!remade->empty()) notice_ = *remade;
      return;
    }
  }
  index_.reset();
  unusable_ = true;
}

std::string SessionIndex::TakeNotice() { return std::exchange(notice_, std::string()); }

void SessionIndex::Close() {
  index_.reset();
  unusable_ = false;
  home_.clear();
  catalogName_.clear();
}

CatalogDisk IndexKeyOf(std::string_view diskName, const std::vector<std::string>& names) {
  const std::string name = WithoutTrailingBlanks(diskName);
  return CatalogDisk{name, ListFingerprint(name, names)};
}

Result<CatalogDisk> CatalogIndexKey(Catalog& catalog, const DiskRecord& disk) {
  QB_TRY_ASSIGN(const std::vector<FileEntry> entries,
                catalog.ReadFileList(disk.listPos, disk.fileCount));
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const FileEntry& entry : entries) names.push_back(entry.fileName);
  return IndexKeyOf(disk.diskName, names);
}

Result<std::vector<CatalogDisk>> CatalogIndexKeys(Catalog& catalog) {
  std::vector<CatalogDisk> keys;
  keys.reserve(catalog.disks().size());
  for (const DiskRecord& disk : catalog.disks()) {
    QB_TRY_ASSIGN(CatalogDisk key, CatalogIndexKey(catalog, disk));
    keys.push_back(std::move(key));
  }
  return keys;
}

DisketteRows RowsOf(std::string_view diskName, const DisketteContents& contents) {
  DisketteRows rows;
  const CatalogDisk key = IndexKeyOf(diskName, EntryNames(contents));
  IndexedDisk& disk = rows.disk;
  disk.name = key.name;
  disk.fingerprint = key.fingerprint;
  const DisketteSource& source = contents.source;
  disk.sourcePath = source.hostPath;
  disk.sourceKind = KindOf(source);
  disk.imageSize = source.imageSize;
  disk.imageMtimeNs = source.imageMtimeNs;
  if (source.volume) disk.volume = FactsOf(*source.volume);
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
  const bool onFat = source.volume.has_value();
  for (const DisketteEntry& entry : contents.entries)
    rows.entries.push_back(EntryOf(contents, entry, onFat));
  return rows;
}

void IndexDiskette(SessionIndex& index, const Catalog& catalog, const DisketteRows& rows) {
  CollectionIndex* open = index.Of(catalog);
  if (open == nullptr) return;
  if (Status written = open->ReplaceDisk(rows.disk, rows.entries); !written.ok())
    index.Failed(written.error());
}

void UnindexDisk(SessionIndex& index, const Catalog& catalog, std::string_view diskName) {
  CollectionIndex* open = index.Of(catalog);
  if (open == nullptr) return;
  if (Status deleted = open->DeleteDisk(WithoutTrailingBlanks(diskName)); !deleted.ok())
    index.Failed(deleted.error());
}

void CarryIndexRows(const std::string& home, const std::string& from, const std::string& to,
                    const std::vector<std::string>& diskNames) {
  const Result<std::string> fileName = IndexFileName(from);
  struct stat st {};
  if (!fileName.ok() || ::lstat(HomeFile(home, *fileName).c_str(), &st) != 0) return;
  Result<CollectionIndex::Opened> source = CollectionIndex::Open(home, from);
  Result<CollectionIndex::Opened> target = CollectionIndex::Open(home, to);
  if (!source.ok() || !target.ok()) return;
  // A failure leaves the new catalog without rows: they are read again.
  IgnoreCleanupResult(source->index.CarryDisksInto(target->index, diskNames));
}

void TellIndexNotice(Session& session) {
  std::string notice = session.index.TakeNotice();
  if (!notice.empty()) session.messageLine = std::move(notice);
}

namespace {

// Diskettes that may wait for the writer: enough to ride out one slow
// diskette, few enough that a long run holds little.
constexpr std::size_t kMostWaiting = 16;

}  // namespace

IndexRun::IndexRun(SessionIndex& index, const Catalog& catalog) : index_(index) {
  CollectionIndex* open = index.Of(catalog);
  if (open == nullptr) return;
  Result<IndexWriteRun> run = open->BeginRun();
  if (!run.ok()) {
    index.Failed(run.error());
    return;
  }
  run_.emplace(std::move(run).value());
  try {
    writer_ = std::thread([this] { Write(); });
  } catch (const std::system_error&) {
    // No thread to be had: Put writes on the caller's.
  }
}

IndexRun::~IndexRun() {
  StopWriter(true);
  run_.reset();
}

void IndexRun::Write() {
  for (;;) {
    Waiting next;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
      if (waiting_.empty() || dropping_ || failure_) return;
      next = std::move(waiting_.front());
      waiting_.pop_front();
    }
    changed_.notify_all();
    Status added = Ok();
    try {
      const DisketteRows rows = RowsOf(next.diskName, next.contents);
      added = run_->Add(rows.disk, rows.entries);
    } catch (const std::bad_alloc&) {
      added = Fail(kIndexFailed, "Unable to write to the index (not enough memory).");
    }
    if (!added.ok()) {
      {
        const std::lock_guard lock(mutex_);
        failure_ = added.error();
        waiting_.clear();
      }
      changed_.notify_all();
      return;
    }
  }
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

void IndexRun::Put(std::string_view diskName, DisketteContents contents) {
  if (!run_) return;
  if (!writer_.joinable()) {
    const DisketteRows rows = RowsOf(diskName, contents);
    if (Status added = run_->Add(rows.disk, rows.entries); !added.ok()) {
      run_.reset();
      index_.Failed(added.error());
    }
    return;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.size() < kMostWaiting || failure_; });
  if (failure_) return;
  waiting_.push_back(Waiting{std::string(diskName), std::move(contents)});
  lock.unlock();
  changed_.notify_all();
}

void IndexRun::Finish() {
  StopWriter(false);
  if (!run_) return;
  if (failure_) {
    run_.reset();
    index_.Failed(*failure_);
    return;
  }
  Status committed = run_->Commit();
  run_.reset();
  if (!committed.ok()) index_.Failed(committed.error());
}

}  // namespace qb
