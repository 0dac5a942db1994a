// verify: each diskette read again (from where it was read, else from the
// shelf) and held against what the index holds of it, to show an image
// that changed since it was catalogued.
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/shown_path.h"
#include "shell/disk_reread.h"
#include "shell/shell_commands.h"

namespace qb {

namespace {

enum class Verdict { kUnchanged, kChanged, kMissing, kUnreadable, kNotHashed };

std::string_view VerdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::kChanged: return "changed";
    case Verdict::kMissing: return "missing";
    case Verdict::kUnreadable: return "unreadable";
    case Verdict::kNotHashed: return "not hashed";
    case Verdict::kUnchanged: break;
  }
  return "unchanged";
}

// The files (not members) of some rows by path.
std::map<std::string, const IndexedEntry*> FilesByPath(const std::vector<IndexedEntry>& entries) {
  std::map<std::string, const IndexedEntry*> files;
  for (const IndexedEntry& entry : entries)
    if (!entry.member) files.emplace(entry.path, &entry);
  return files;
}

// A file on a bad sector may have no hashes, then or now: its size and its
// flag tell it then.
bool SameFile(const IndexedEntry& before, const IndexedEntry& after) {
  if (before.size != after.size || before.onBadSector != after.onBadSector) return false;
  if (before.hashes == Hashes{} && after.hashes == Hashes{}) return true;
  return HashesAgree(before.hashes, after.hashes);
}

// What differs between the rows stored and those read now: "changed PATH",
// "added PATH", "removed PATH" in path order; "image" when only the image
// differs (bytes outside every file). Empty when nothing does.
std::string Differences(const DiskRows& stored, const DisketteRows& now) {
  std::string said;
  const auto say = [&said](const std::string& what) { said += (said.empty() ? "" : ", ") + what; };
  const auto before = FilesByPath(stored.entries);
  const auto after = FilesByPath(now.entries);
  for (const auto& [path, entry] : before) {
    const auto found = after.find(path);
    if (found == after.end()) {
      say("removed " + ShownText(path));
    } else if (!SameFile(*entry, *found->second)) {
      say("changed " + ShownText(path));
    }
  }
  for (const auto& [path, entry] : after)
    if (before.count(path) == 0) say("added " + ShownText(path));
  const bool imageKept =
      stored.disk.image.sha1.empty() || HashesAgree(stored.disk.image, now.disk.image);
  if (said.empty() && !imageKept) say("image");
  return said;
}

}  // namespace

int ShellVerify(ShellSession& shell, const ShellOptions& options) {
  std::optional<ChosenDisks> chosen = ChooseIndexedDisks(shell, options, "verify");
  if (!chosen) return kShellError;
  Session& session = shell.session();
  const bool archivesFirst = session.settings.zipFilenames != 0;
  RereadShelf shelf(options.Values("--shelf"));
  std::map<Verdict, int> counts;
  for (const std::size_t order : chosen->orders) {
    const CatalogDisk& key = chosen->seen.keys[order];
    Verdict verdict = Verdict::kUnchanged;
    std::string what;
    Result<DiskRows> stored = chosen->seen.view->ReadDisk(order);
    if (!stored.ok()) {
      TellReadFailure(shell, "verify", stored.error());
      return kShellError;
    }
    if (stored->state != DiskState::kCurrent || !stored->disk.hashed) {
      verdict = Verdict::kNotHashed;
      what = stored->state != DiskState::kCurrent ? "no current rows in the index"
                                                  : "the index holds no hashes of it";
    } else {
      const FoundAgain found =
          ReadFromRecordOrShelf(session.dos, key, chosen->seen.lists[order], &stored->disk, shelf,
                                archivesFirst, true, RereadWanted::kAnyList);
      if (found.rows) {
        what = Differences(*stored, *found.rows);
        if (!what.empty()) verdict = Verdict::kChanged;
      } else if (found.recordedGone) {
        verdict = Verdict::kMissing;
        what = found.placeChanged.empty() ? ShownHostPath(stored->disk.sourcePath)
                                          : found.placeChanged;
      } else if (found.otherDiskette) {
        verdict = Verdict::kMissing;  // not where it was: another diskette is
        what = found.problem;
      } else {
        verdict = Verdict::kUnreadable;
        what = found.problem;
      }
    }
    ++counts[verdict];
    if (verdict != Verdict::kUnchanged) {
      std::printf("%s\t%s\t%s\n", Cp437ToUtf8(key.name).c_str(),
                  std::string(VerdictWord(verdict)).c_str(), what.c_str());
    }
  }
  if (const std::string notice = session.index.TakeNotice(); !notice.empty())
    ShellProblem("verify", notice);
  std::fprintf(stderr, "%d unchanged, %d changed, %d missing, %d unreadable, %d not hashed\n",
               counts[Verdict::kUnchanged], counts[Verdict::kChanged], counts[Verdict::kMissing],
               counts[Verdict::kUnreadable], counts[Verdict::kNotHashed]);
  return counts[Verdict::kUnchanged] == static_cast<int>(chosen->orders.size()) ? kShellOk
                                                                                : kShellSome;
}

}  // namespace qb
