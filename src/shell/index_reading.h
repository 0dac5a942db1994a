// The collection index as the shell's reading commands see it: opened
// beside the command's catalog and seen through the catalog's disks, so
// that only rows current for the catalog's lists are given as current.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "index/collection_index.h"
#include "shell/shell_session.h"

namespace qb {

struct ShellIndexView {
  std::vector<CatalogDisk> keys;  // the catalog's disks, in its order
  std::optional<IndexView> view;  // none when the index cannot be read
  std::vector<DiskRows> disks;    // each disk's record (entries empty)

  bool Current(std::size_t order) const {
    return view && order < view->states().size() && view->states()[order] == DiskState::kCurrent;
  }
};

// The view of the open catalog of shell. A damaged index is set aside (and
// said on standard error); an index that cannot be read gives no view, and
// every row counts as not current. Fails only when the catalog's lists
// cannot be read. With onlyDisk, the view holds that disk of the catalog
// alone (at order 0): only its list is read.
Result<ShellIndexView> OpenShellIndexView(ShellSession& shell, std::string_view command,
                                          std::optional<std::size_t> onlyDisk = std::nullopt);

// The entries of the current disks, met in catalog then list order: At
// gives the entry at a place when its disk is current (its texts hold until
// the next call). The index is read ahead on a thread of its own, a few
// batches of entries at most, while the caller writes; the view must not be
// used otherwise until this ends.
class CurrentEntries {
 public:
  explicit CurrentEntries(ShellIndexView& view);
  ~CurrentEntries();
  CurrentEntries(const CurrentEntries&) = delete;
  CurrentEntries& operator=(const CurrentEntries&) = delete;
  const ListedEntry* At(std::size_t order, std::size_t position);

  struct Batch;

 private:
  // The next batch of the scan; none at its end.
  std::unique_ptr<Batch> ReadBatch();
  // The reader thread: batches read while fewer than a few wait.
  void ReadAhead();
  // The next batch from the reader (or read here without one).
  std::unique_ptr<Batch> TakeBatch();
  void Advance();

  std::optional<ListingScan> scan_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Batch>> ready_;
  bool scanDone_ = false;  // the reader has given its last batch
  bool stopping_ = false;
  std::unique_ptr<Batch> batch_;  // the batch At reads from
  std::size_t next_ = 0;          // its next entry
  bool has_ = false;              // an entry is at next_
  std::jthread reader_;           // last: it ends before the rest
};

}  // namespace qb
