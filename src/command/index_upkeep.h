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
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "catalog/catalog.h"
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
  // made; after a failing one the catalog goes on without the index until
  // another catalog is opened.
  void Failed(const Error& error);
  // What the user is to be told once (a damaged index set aside), taken.
  std::string TakeNotice();
  void Close();

 private:
  std::string home_;
  std::string catalogName_;
  std::optional<CollectionIndex> index_;
  bool unusable_ = false;
  std::string notice_;
};

// A catalog disk as the index knows it: the name without trailing blanks,
// and the fingerprint of its list of names (12 characters each).
CatalogDisk IndexKeyOf(std::string_view diskName, const std::vector<std::string>& names);
// One disk of the catalog with its key, and every disk, in its order.
Result<CatalogDisk> CatalogIndexKey(Catalog& catalog, const DiskRecord& disk);
Result<std::vector<CatalogDisk>> CatalogIndexKeys(Catalog& catalog);

// The rows of a diskette as read, to be filed under diskName.
struct DisketteRows {
  IndexedDisk disk;
  std::vector<IndexedEntry> entries;
};
DisketteRows RowsOf(std::string_view diskName, const DisketteContents& contents);

// Writes the rows of a diskette the catalog has just taken, in one
// transaction.
void IndexDiskette(SessionIndex& index, const Catalog& catalog, const DisketteRows& rows);
// Drops the rows of a disk the catalog no longer holds.
void UnindexDisk(SessionIndex& index, const Catalog& catalog, std::string_view diskName);

// After a repair wrote the catalog to as a copy of from: the rows of the
// disks it kept (names without trailing blanks) go into to's index as they
// were, stale ones stale; nothing when from has no index.
void CarryIndexRows(const std::string& home, const std::string& from, const std::string& to,
                    const std::vector<std::string>& diskNames);

struct Session;
// Shows the index's notice, when it has one, as the command's last word.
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
  // The rows of a diskette the catalog has just taken under diskName; waits
  // while the writer is far behind, so that a long run holds little.
  void Put(std::string_view diskName, DisketteContents contents);
  void Finish();

 private:
  struct Waiting {
    std::string diskName;
    DisketteContents contents;
  };
  void Write();
  // Ends the writer once it has written what waits (or, with drop, at once).
  void StopWriter(bool drop);

  SessionIndex& index_;
  std::optional<IndexWriteRun> run_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Waiting> waiting_;
  bool stopping_ = false;
  bool dropping_ = false;
  std::optional<Error> failure_;
  std::thread writer_;
};

}  // namespace qb
