// Keeping the collection index with the catalog: the index of the open
// catalog, opened beside it when first wanted; the key each catalog disk has
// in it (its name and the fingerprint of its list); the rows of a diskette
// as read. Every command that changes a disk's list writes the catalog first
// and the index after it, through here, so that a stop between the two
// leaves rows stale and never wrong. A missing or failing index never stops
// a command: its rows are left stale and the catalog goes on.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_format.h"
#include "command/disk_store.h"
#include "index/collection_index.h"
#include "reading/diskette_entry.h"

namespace qb {

// The version the index rows and the documents made of them name.
inline constexpr std::string_view kProgramVersion = "7.00";

// The index of the open catalog.
class SessionIndex {
 public:
  // The index beside catalog, opened (or made) at the first call and again
  // when the catalog is another one; nullptr when none can be used now.
  CollectionIndex* Of(const Catalog& catalog);
  // Takes an error of the index: a damaged one is set aside and a new one
  // made (true then: the new one is open); after a failing one the catalog
  // goes on without the index until another catalog is opened.
  bool Failed(const Error& error);
  // Why no index can be used now (after Of gave none), for the user.
  const std::string& unusableWhy() const { return unusableWhy_; }
  // Whether damage was met since the index was first opened (and the file
  // kept aside): what a command read of it may be incomplete.
  bool damageMet() const { return damageMet_; }
  // What the user is to be told once (a damaged index set aside, rows that
  // could not be written), taken. A notice given while one waits is added
  // to it.
  std::string TakeNotice();
  void Notice(const std::string& notice);
  void Close();

 private:
  std::string home_;
  std::string catalogName_;
  std::optional<CollectionIndex> index_;
  bool unusable_ = false;
  std::string unusableWhy_;
  bool damageMet_ = false;
  std::string notice_;
};

// A catalog disk as the index knows it: the name without trailing blanks,
// and the key of its list (ListKey): its names (12 characters each), where
// it lies in the catalog file and the free space of its slot.
CatalogDisk IndexKeyOf(std::string_view diskName, const std::vector<std::string>& names,
                       std::int32_t listPos, std::int16_t freeK);
// One disk of the catalog with its key, and every disk, in its order; with
// list, also the fingerprint of each list's names (what a diskette read
// again gives when it still holds the list).
Result<CatalogDisk> CatalogIndexKey(Catalog& catalog, const DiskRecord& disk,
                                    Fingerprint* list = nullptr);
Result<std::vector<CatalogDisk>> CatalogIndexKeys(Catalog& catalog,
                                                  std::vector<Fingerprint>* lists = nullptr);
// The keys of every disk the catalog file holds now, read from its slots
// (the disk table may be older: a run writes slots without reloading it).
Result<std::vector<CatalogDisk>> CatalogFileKeys(Catalog& catalog);
// The key of the list the slot at slotPos holds as the file has it now
// (the disk table may be older), and its list's fingerprint into list.
Result<CatalogDisk> SlotListKey(Catalog& catalog, std::int32_t slotPos, Fingerprint& list);
// The key the list of contents gets when StoreDiskette files it under
// label now (at the end of the catalog file, with its free space); and the
// key of the list a known place holds now (none for a new place).
Result<CatalogDisk> NextListKey(Catalog& catalog, std::string_view label,
                                const DisketteContents& contents);
Result<std::optional<CatalogDisk>> PlaceListKey(Catalog& catalog, const DiskPlace& place);
// The key of the list a slot just written holds, the list being contents'.
CatalogDisk StoredListKey(const DiskSlot& slot, const DisketteContents& contents);

// The rows of a diskette as read, to be filed under key: current while the
// catalog's list of the disk has that key.
struct DisketteRows {
  IndexedDisk disk;
  std::vector<IndexedEntry> entries;
};
DisketteRows RowsOf(const CatalogDisk& key, const DisketteContents& contents);

// The messages of an index that could not be written, for the user:
// "Unable to write to the index NAME.QXI (...)" and what it leaves.
std::string IndexNotWritten(const Error& error, std::string_view leaves);

// Before the catalog takes a new list under next.name: rows of the disk
// that carry next's key already (an empty list read again where it lay, or
// rows left from before a rebuild) would pass for the new list until its
// rows are written, so they are marked out of date first, in a transaction
// of their own. now is the key of the list the catalog holds, when it holds
// one. Fails, with what to tell the user, when that cannot be done: nothing
// may change the list then. A damaged index is set aside on the way.
Status ClearWayForList(SessionIndex& index, const Catalog& catalog, const CatalogDisk& next,
                       const std::optional<CatalogDisk>& now);
// Whether a reading may replace digests the index records of a disk.
enum class RecordedDigests {
  kReplace,  // a diskette read into the catalog: its reading is the truth
  kKeep,     // a diskette read again for the index alone
};
// Writes the rows of a diskette the catalog has just taken (or read again),
// in one transaction; when the index is found damaged it is set aside and
// the rows go into the new one. With kKeep nothing is written when the
// reading would replace a recorded digest: the result names what differs
// (see CollectionIndex::ReplaceDiskKeepingDigests); empty when written.
// Fails when the rows could not be written (the disk's rows are stale then).
Result<std::vector<std::string>> IndexDiskette(SessionIndex& index, const Catalog& catalog,
                                               const DisketteRows& rows,
                                               RecordedDigests digests = RecordedDigests::kReplace);
// Drops the rows of a disk the catalog no longer holds.
Status UnindexDisk(SessionIndex& index, const Catalog& catalog, std::string_view diskName);
// The keys of a rebuild: what each disk's list had before and has after,
// paired by name; and their writing into the index (rows of lists that did
// not move with their key are marked out of date). Fails when the index
// could not be written: the rows of moved lists are stale then.
std::vector<KeyChange> KeyChangesOf(const std::vector<CatalogDisk>& before,
                                    const std::vector<CatalogDisk>& after);
Status RekeyIndex(SessionIndex& index, const Catalog& catalog,
                  const std::vector<KeyChange>& changes);

// After a repair wrote the catalog to as a copy of from: the rows of the
// disks it kept go into to's index, current ones current (changes pair
// each kept disk's key in from with its key in to), stale ones stale;
// nothing when from has no index. Fails when they could not be carried.
Status CarryIndexRows(const std::string& home, const std::string& from, const std::string& to,
                      const std::vector<KeyChange>& changes);

struct Session;
// Shows the index's notice, when it has one, as the command's last word,
// with the warning sound: rows were left out of date.
void TellIndexNotice(Session& session);

// The rows of a run of diskettes (the shell's add) in one transaction,
// committed by Finish once the catalog holds them all. They are made and
// written on a thread of their own while the caller reads and catalogues
// the next diskettes; from the run's start to Finish the index is the
// writer's alone (nothing else may use the session's index meanwhile).
class IndexRun {
 public:
  IndexRun(SessionIndex& index, const Catalog& catalog);
  IndexRun(const IndexRun&) = delete;
  IndexRun& operator=(const IndexRun&) = delete;
  // Without Finish, nothing of the run stays in the index.
  ~IndexRun();

  // ClearWayForList inside the run. When rows of next.name carry next's key
  // in the index as committed, the run commits what it wrote so far (flush
  // first puts the catalog's lists so far into its file, so that no rows
  // are committed before their list) and then marks them out of date in a
  // commit of its own.
  Status ClearWayForList(const CatalogDisk& next, const std::optional<CatalogDisk>& now,
                         const std::function<Status()>& flush);
  // The rows of a diskette the catalog has just taken under key; waits
  // while the writer is far behind, so that a long run holds little.
  void Put(const CatalogDisk& key, DisketteContents contents);
  // After a rebuild of the catalog in the middle of the run: the rows take
  // the lists' new keys (RekeyIndex), committed at once.
  void Rekey(const std::vector<KeyChange>& changes);

  struct Outcome {
    std::optional<Error> failure;  // why the index was not written in full
    bool setAside = false;         // it was found damaged and set aside
    // The disks put whose rows are not in the index (stale or absent there).
    std::vector<std::string> notWritten;
  };
  Outcome Finish();

 private:
  struct Waiting {
    CatalogDisk key;
    DisketteContents contents;
  };
  void Write();
  // Waits until the writer has written all that waits (or failed).
  void WaitIdle();
  // Ends the writer once it has written what waits (or, with drop, at once).
  void StopWriter(bool drop);
  // Ends the run after a failure of the index.
  void Failed(const Error& error);
  // The keys the index holds as committed, read again.
  void ReadCommitted();

  SessionIndex& index_;
  const Catalog& catalog_;
  std::optional<IndexWriteRun> run_;
  // The key of each disk's rows as the index file holds them committed, and
  // the disks put since the last commit.
  std::unordered_map<std::string, Fingerprint> committed_;
  std::vector<std::string> pending_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Waiting> waiting_;
  bool busy_ = false;  // the writer is writing a diskette taken from waiting_
  bool stopping_ = false;
  bool dropping_ = false;
  std::optional<Error> failure_;
  bool setAside_ = false;
  std::thread writer_;
};

}  // namespace qb
