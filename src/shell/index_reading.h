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
  std::vector<CatalogDisk> keys;   // the catalog's disks, in its order
  std::vector<Fingerprint> lists;  // the fingerprint of each one's list of names
  std::optional<IndexView> view;   // none when the index cannot be read
  std::vector<DiskRows> disks;     // each disk's record (entries empty)

  bool Current(std::size_t order) const {
    return view && order < view->states().size() && view->states()[order] == DiskState::kCurrent;
  }
};

// What the view does when the index is found damaged (and is kept aside):
// a command that reads what the index holds stops, since the new index
// holds nothing yet; one that fills it goes on with the new one.
enum class AfterDamage { kStop, kGoOn };

// The view of the open catalog of shell. A damaged index is set aside (and
// said on standard error). Fails, with the message for the user, when the
// catalog's lists or the index cannot be read, and when the index was found
// damaged unless after says to go on. With onlyDisk, the view holds that
// disk of the catalog alone (at order 0): only its list is read.
Result<ShellIndexView> OpenShellIndexView(ShellSession& shell, std::string_view command,
                                          std::optional<std::size_t> onlyDisk = std::nullopt,
                                          AfterDamage after = AfterDamage::kStop);

// Says on standard error what stopped command: an error of the index is
// taken by the session's index first (a damaged file is kept aside, which
// is said too).
void TellReadFailure(ShellSession& shell, std::string_view command, const Error& error);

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
  // Once the caller is done: the error that ended the scan early, if one
  // did (the rows after it were given as not current).
  Status Ended();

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
  std::optional<Error> failure_;
  bool stopping_ = false;
  std::unique_ptr<Batch> batch_;  // the batch At reads from
  std::size_t next_ = 0;          // its next entry
  bool has_ = false;              // an entry is at next_
  std::jthread reader_;           // last: it ends before the rest
};

}  // namespace qb
