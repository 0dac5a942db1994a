// add: many diskettes into the catalog in one run, by Add/Update's rules.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <string>

#include "catalog/catalog_files.h"
#include "catalog/catalog_format.h"
#include "catalog/rebuild_catalog.h"
#include "command/command_io.h"
#include "command/disk_label.h"
#include "platform/cp437.h"
#include "scan/directory_walk.h"
#include "scan/disk_reading.h"
#include "shell/disk_name.h"
#include "shell/shell_commands.h"

namespace qb {

namespace {

constexpr char kDrive = 'A';
constexpr int kLeastNewSlots = 10;

// The one line that shows how far the run has come, on a terminal only,
// redrawn at most ten times a second.
class Progress {
 public:
  Progress(bool shown, std::size_t total) : shown_(shown), total_(total) {}
  ~Progress() { Clear(); }
  void Update(std::size_t done, const std::string& path) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    drawn_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    std::fprintf(stderr, "\r\033[K%zu/%zu %.0f/s %s", done, total_, rate, path.c_str());
    std::fflush(stderr);
  }
  // Takes the line away before a problem is written.
  void Clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  bool shown_;
  std::size_t total_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
};

struct AddRun {
  ShellSession& shell;
  bool replace = false;
  bool labelFromName = false;
  bool archives = false;
  Progress* progress = nullptr;
  int added = 0;
  int updated = 0;
  int skipped = 0;
  std::set<std::string> seen{};  // labels of this run

  void Skip(const std::string& path, const std::string& why) {
    progress->Clear();
    std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
    ++skipped;
  }
};

std::string Shown(std::string_view label) { return Cp437ToUtf8(WithoutTrailingBlanks(label)); }

// Makes room for one more disk: the catalog is rebuilt with room for the
// diskettes still to come, as Expand Data rebuilds it, up to the format's limit.
CatalogResult Grow(Catalog& catalog, std::size_t toCome) {
  const int capacity = catalog.capacity();
  if (capacity >= kMaxCatalogSlots)
    return {CatalogStatus::kTooLarge, 0,
            "Database " + catalog.name() + " is full: it holds the most disks a database can."};
  const std::int64_t wanted = std::max<std::int64_t>(capacity + static_cast<std::int64_t>(toCome),
                                                     capacity + kLeastNewSlots);
  const RebuildResult rebuilt =
      RebuildCatalog(catalog, static_cast<int>(std::min<std::int64_t>(wanted, kMaxCatalogSlots)));
  return rebuilt.ok() ? CatalogResult{} : rebuilt.detail;
}

// One diskette. False when the catalog failed and the run must end (problem
// then holds why).
bool AddOne(AddRun& run, const std::string& path, std::size_t toCome, std::string& problem) {
  Session& session = run.shell.session();
  Catalog& catalog = session.catalog;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    run.Skip(path, std::strerror(errno));
    return true;
  }
  session.dos.MapDrive(kDrive, path);
  // The diskette is opened once for its label and the walk (ReadDiskette
  // ends the hold and reads its mark afresh after the walk).
  static_cast<void>(session.dos.HoldDrive(std::string(1, kDrive)));
  const struct Release {
    DosServices& dos;
    ~Release() { dos.ReleaseDrive(); }
  } release{session.dos};
  std::string driveLabel;
  const LabelRead read = ReadDriveLabel(session, driveLabel);
  if (read == LabelRead::kUnreadable) {
    std::string why = "Disk drive or diskette read error -- unable to add to database.";
    if (const std::string& more = session.dos.DriveProblem(); !more.empty()) why += " " + more;
    run.Skip(path, why);
    return true;
  }
  std::string label = driveLabel;
  if (read == LabelRead::kNoLabel) {
    label = run.labelFromName ? LabelFromName(path) : std::string();
    if (label.empty()) {
      run.Skip(path, "no volume label");
      return true;
    }
    label = FixedText(label, kDiskNameSize);
  }
  if (label == kEmptySlotName || label == kDeletedSlotName) {
    run.Skip(path, "disk label " + Shown(label) + " is reserved");
    return true;
  }
  const bool metBefore = run.seen.count(label) != 0;
  if (metBefore && !run.replace) {
    run.Skip(path, "disk " + Shown(label) + " is already in the catalog");
    return true;
  }
  DiskPlace place;
  if (CatalogResult r = FindDiskPlace(catalog, label, place); !r.ok()) {
    problem = r.message;
    return false;
  }
  if (place.known && !run.replace) {
    run.Skip(path, "disk " + Shown(label) + " is already in the catalog");
    return true;
  }
  // The diskette is read before the catalog grows: one it cannot take
  // costs no rebuild.
  DisketteContents contents;
  switch (ReadDiskette(session, WithoutTrailingBlanks(driveLabel), run.archives, contents)) {
    case DisketteReadEnd::kReadFailed: {
      std::string why = "Disk drive or diskette read error -- unable to add to database.";
      if (const std::string& more = session.dos.DriveProblem(); !more.empty()) why += " " + more;
      run.Skip(path, why);
      return true;
    }
    case DisketteReadEnd::kTooManyEntries:
      run.Skip(path, "disk " + Shown(label) + " holds more than " +
                         std::to_string(kMaxDiskEntries) + " files");
      return true;
    case DisketteReadEnd::kRead: break;
  }
  if (place.slotPos == 0) {
    if (CatalogResult r = Grow(catalog, toCome); !r.ok()) {
      problem = r.message;
      return false;
    }
    if (CatalogResult r = FindDiskPlace(catalog, label, place); !r.ok()) {
      problem = r.message;
      return false;
    }
  }
  if (CatalogResult r = StoreDiskette(catalog, place, label, contents); !r.ok()) {
    problem = r.message;
    return false;
  }
  run.seen.insert(label);
  ++(place.known ? run.updated : run.added);
  if (!contents.unreadable.empty()) {
    std::string places;
    for (const std::string& p : contents.unreadable) places += (places.empty() ? "" : ", ") + p;
    run.progress->Clear();
    std::fprintf(stderr, "%s: disk %s%s database; could not read %s\n", path.c_str(),
                 Shown(label).c_str(), place.known ? " updated in" : " added to",
                 Cp437ToUtf8(places).c_str());
  }
  return true;
}

// Opens the catalog for writing, making it when it is not there. False with
// the message.
bool OpenForWriting(ShellSession& shell, std::size_t diskettes, std::string& error) {
  const std::string home =
      shell.session().programDir.substr(0, shell.session().programDir.size() - 1);
  const std::string& name = shell.catalogName();
  if (!shell.catalogExists()) {
    const int slots = static_cast<int>(std::clamp<std::size_t>(
        diskettes, kLeastNewSlots, static_cast<std::size_t>(kMaxCatalogSlots)));
    if (CatalogResult r = CreateCatalog(home, name, slots); !r.ok()) {
      error = MessageLine(r.message);
      return false;
    }
  }
  CatalogResult r = shell.catalog().Load(home, name);
  // One check of the whole catalog before the first write; the writes that
  // follow are checked against it.
  if (r.ok()) r = shell.catalog().CheckWritable();
  if (!r.ok()) error = MessageLine(r.message);
  return r.ok();
}

}  // namespace

int ShellAdd(ShellSession& shell, const ShellOptions& options) {
  const std::vector<std::string>& paths = options.operands;
  if (paths.empty()) {
    ShellProblem("add", "missing PATH");
    return kShellError;
  }
  std::string error;
  if (!OpenForWriting(shell, paths.size(), error)) {
    ShellProblem("add", error);
    return kShellError;
  }
  Session& session = shell.session();
  session.settings.dataDrivePath = std::string(1, kDrive) + ":\\";
  Progress progress(!options.Has("--quiet") && ::isatty(STDERR_FILENO) == 1, paths.size());
  AddRun run{shell};
  run.replace = options.Has("--replace");
  run.labelFromName = options.Has("--label-from-name");
  run.archives = options.Has("--archives") || session.settings.zipFilenames != 0;
  run.progress = &progress;
  std::string problem;
  bool failed = false;
  for (std::size_t i = 0; i < paths.size() && !failed; ++i) {
    progress.Update(i, paths[i]);
    failed = !AddOne(run, paths[i], paths.size() - i, problem);
  }
  // One flush for the whole run: each disk's slot was written after its
  // list, so the file holds a whole catalog at every moment before it too.
  if (CatalogResult r = session.catalog.Flush(); !r.ok() && !failed) {
    failed = true;
    problem = r.message;
  }
  progress.Clear();
  if (failed) ShellProblem("add", MessageLine(problem));
  std::printf("%d added, %d updated, %d skipped\n", run.added, run.updated, run.skipped);
  if (failed) return kShellError;
  return run.skipped == 0 ? kShellOk : kShellSome;
}

}  // namespace qb
