// The collection index as the shell's reading commands see it: opened
// beside the command's catalog and seen through the catalog's disks, so
// that only rows current for the catalog's lists are given as current.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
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
// the next call).
class CurrentEntries {
 public:
  explicit CurrentEntries(ShellIndexView& view);
  const ListedEntry* At(std::size_t order, std::size_t position);

 private:
  void Advance();
  std::optional<ListingScan> scan_;
  ListedEntry next_;
  bool has_ = false;
};

}  // namespace qb
