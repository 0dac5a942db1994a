#include "shell/index_reading.h"

#include <utility>

#include "command/index_upkeep.h"

namespace qb {

namespace {

void TellNotice(ShellSession& shell, std::string_view command) {
  if (const std::string notice = shell.session().index.TakeNotice(); !notice.empty())
    ShellProblem(command, notice);
}

}  // namespace

Result<ShellIndexView> OpenShellIndexView(ShellSession& shell, std::string_view command,
                                          std::optional<std::size_t> onlyDisk) {
  ShellIndexView seen;
  Catalog& catalog = shell.catalog();
  if (onlyDisk) {
    QB_TRY_ASSIGN(CatalogDisk key, CatalogIndexKey(catalog, catalog.disks().at(*onlyDisk)));
    seen.keys.push_back(std::move(key));
  } else {
    QB_TRY_ASSIGN(seen.keys, CatalogIndexKeys(catalog));
  }
  SessionIndex& index = shell.session().index;
  // Damage found as rows are read is set aside and the reading tried once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    CollectionIndex* open = index.Of(shell.catalog());
    if (open == nullptr) break;
    Result<IndexView> view = open->View(seen.keys);
    if (!view.ok()) {
      index.Failed(view.error());
      continue;
    }
    Result<std::vector<DiskRows>> disks = view->ReadDisks();
    if (!disks.ok()) {
      index.Failed(disks.error());
      continue;
    }
    seen.view.emplace(std::move(view).value());
    seen.disks = std::move(disks).value();
    break;
  }
  TellNotice(shell, command);
  return seen;
}

CurrentEntries::CurrentEntries(ShellIndexView& view) {
  if (!view.view) return;
  Result<EntryScan> scan = view.view->ScanEntries();
  if (!scan.ok()) return;
  scan_.emplace(std::move(scan).value());
  Advance();
}

void CurrentEntries::Advance() {
  Result<bool> more = scan_->Next(next_);
  has_ = more.ok() && *more;
}

const IndexedEntry* CurrentEntries::At(std::size_t order, std::size_t position) {
  while (has_ && (next_.order < order || (next_.order == order && next_.position < position)))
    Advance();
  if (has_ && next_.order == order && next_.position == position) return &next_.entry;
  return nullptr;
}

}  // namespace qb
