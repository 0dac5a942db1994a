#include "shell/index_reading.h"

#include <system_error>
#include <utility>

#include "command/index_upkeep.h"

namespace qb {

namespace {

void TellNotice(ShellSession& shell, std::string_view command) {
  if (const std::string notice = shell.session().index.TakeNotice(); !notice.empty())
    ShellProblem(command, notice);
}

}  // namespace

void TellReadFailure(ShellSession& shell, std::string_view command, const Error& error) {
  if (IsIndexError(error)) shell.session().index.Failed(error);
  ShellProblem(command, MessageLine(error.message));
  TellNotice(shell, command);
}

Result<ShellIndexView> OpenShellIndexView(ShellSession& shell, std::string_view command,
                                          std::optional<std::size_t> onlyDisk, AfterDamage after) {
  ShellIndexView seen;
  Catalog& catalog = shell.catalog();
  if (onlyDisk) {
    Fingerprint list;
    QB_TRY_ASSIGN(CatalogDisk key, CatalogIndexKey(catalog, catalog.disks().at(*onlyDisk), &list));
    seen.keys.push_back(std::move(key));
    seen.lists.push_back(list);
  } else {
    QB_TRY_ASSIGN(seen.keys, CatalogIndexKeys(catalog, &seen.lists));
  }
  SessionIndex& index = shell.session().index;
  std::optional<Error> failure;
  // Damage found as rows are read is set aside and the reading tried once
  // more, on the new index.
  for (int attempt = 0; attempt < 2 && !seen.view; ++attempt) {
    CollectionIndex* open = index.Of(shell.catalog());
    if (open == nullptr) {
      // Told once, as the command's failure.
      if (std::string notice = index.TakeNotice(); !notice.empty() && notice != index.unusableWhy())
        index.Notice(notice);
      failure = Fail(kIndexFailed, index.unusableWhy());
      break;
    }
    Result<IndexView> view = open->View(seen.keys);
    Result<std::vector<DiskRows>> disks =
        view.ok() ? view->ReadDisks() : Result<std::vector<DiskRows>>(view.error());
    if (!disks.ok()) {
      failure = disks.error();
      if (!index.Failed(disks.error())) break;
      continue;
    }
    seen.view.emplace(std::move(view).value());
    seen.disks = std::move(disks).value();
  }
  TellNotice(shell, command);
  if (!seen.view) return *failure;
  if (index.damageMet() && after == AfterDamage::kStop) {
    return Fail(kIndexFailed,
                "nothing is read from the index made in place of the damaged one "
                "(quillbox index fills it again)");
  }
  return seen;
}

// Entries copied out of the scan's rows: their texts in one string, the
// views made once the batch is whole (the string no longer grows then).
struct CurrentEntries::Batch {
  struct Texts {
    std::size_t path, shortName, longName, archivePath, crc32, md5, sha1;  // ends in text
  };
  std::string text;
  std::vector<ListedEntry> entries;
  std::vector<Texts> ends;

  void Add(const ListedEntry& entry) {
    const auto put = [this](std::string_view piece) {
      text += piece;
      return text.size();
    };
    entries.push_back(entry);
    ends.push_back({put(entry.path), put(entry.shortName), put(entry.longName),
                    put(entry.archivePath), put(entry.crc32), put(entry.md5), put(entry.sha1)});
  }
  void MakeViews() {
    const std::string_view all = text;
    std::size_t at = 0;
    const auto take = [&](std::size_t end) {
      const std::string_view piece = all.substr(at, end - at);
      at = end;
      return piece;
    };
    for (std::size_t k = 0; k < entries.size(); ++k) {
      ListedEntry& entry = entries[k];
      const Texts& end = ends[k];
      entry.path = take(end.path);
      entry.shortName = take(end.shortName);
      entry.longName = take(end.longName);
      entry.archivePath = take(end.archivePath);
      entry.crc32 = take(end.crc32);
      entry.md5 = take(end.md5);
      entry.sha1 = take(end.sha1);
    }
  }
};

namespace {

// A batch ends at this many entries or bytes of text, and the reader waits
// while this many are ready and not taken: memory stays bounded, however
// long a hostile index's paths are.
constexpr std::size_t kBatchEntries = 4096;
constexpr std::size_t kBatchText = 256 * 1024;
constexpr std::size_t kBatchesAhead = 4;

}  // namespace

CurrentEntries::CurrentEntries(ShellIndexView& view) {
  if (!view.view) return;
  Result<ListingScan> scan = view.view->ScanListing();
  if (!scan.ok()) {
    failure_ = scan.error();
    return;
  }
  scan_.emplace(std::move(scan).value());
  try {
    reader_ = std::jthread([this] { ReadAhead(); });
  } catch (const std::system_error&) {
    // Without a thread the batches are read on the caller's, as taken.
  }
  Advance();
}

CurrentEntries::~CurrentEntries() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (reader_.joinable()) reader_.join();
}

std::unique_ptr<CurrentEntries::Batch> CurrentEntries::ReadBatch() {
  if (!scan_) return nullptr;
  auto batch = std::make_unique<Batch>();
  batch->entries.reserve(kBatchEntries);
  batch->ends.reserve(kBatchEntries);
  ListedEntry entry;
  while (batch->entries.size() < kBatchEntries && batch->text.size() < kBatchText) {
    // A read that fails ends the scan: the rows after it count as not
    // current, and the caller is told at its end.
    Result<bool> next = scan_->Next(entry);
    if (!next.ok()) {
      const std::lock_guard lock(mutex_);
      failure_ = next.error();
    }
    if (!next.ok() || !*next) {
      // The read ends here, on the thread that made it.
      scan_.reset();
      break;
    }
    batch->Add(entry);
  }
  batch->MakeViews();
  if (batch->entries.empty()) return nullptr;
  return batch;
}

void CurrentEntries::ReadAhead() {
  for (;;) {
    std::unique_ptr<Batch> batch = ReadBatch();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || ready_.size() < kBatchesAhead; });
    if (stopping_ || batch == nullptr) break;
    ready_.push_back(std::move(batch));
    lock.unlock();
    changed_.notify_all();
  }
  scan_.reset();
  {
    const std::lock_guard lock(mutex_);
    scanDone_ = true;
  }
  changed_.notify_all();
}

std::unique_ptr<CurrentEntries::Batch> CurrentEntries::TakeBatch() {
  if (!reader_.joinable()) return ReadBatch();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !ready_.empty() || scanDone_; });
  if (ready_.empty()) return nullptr;
  std::unique_ptr<Batch> batch = std::move(ready_.front());
  ready_.pop_front();
  lock.unlock();
  changed_.notify_all();
  return batch;
}

void CurrentEntries::Advance() {
  if (batch_ && next_ + 1 < batch_->entries.size()) {
    ++next_;
    return;
  }
  batch_ = TakeBatch();
  next_ = 0;
  has_ = batch_ != nullptr;
}

Status CurrentEntries::Ended() {
  const std::lock_guard lock(mutex_);
  if (failure_) return *failure_;
  return Ok();
}

const ListedEntry* CurrentEntries::At(std::size_t order, std::size_t position) {
  const auto here = [this] { return &batch_->entries[next_]; };
  while (has_ && (here()->order < order || (here()->order == order && here()->position < position)))
    Advance();
  if (has_ && here()->order == order && here()->position == position) return here();
  return nullptr;
}

}  // namespace qb
