// index: the index rows of catalogued disks filled or refreshed by reading
// each diskette again from where it was read, or from the shelf.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "command/index_upkeep.h"
#include "platform/cp437.h"
#include "platform/shown_path.h"
#include "shell/disk_reread.h"
#include "shell/shell_commands.h"

namespace qb {

// Unlike hash, this rereads every chosen disk whatever its state and passes AfterDamage::kGoOn.
// Returns kShellOk only when every chosen disk ends up written.
int ShellIndex(ShellSession& shell, const ShellOptions& options) {
  std::optional<ChosenDisks> chosen =
      ChooseIndexedDisks(shell, options, "index", AfterDamage::kGoOn);
  if (!chosen) return kShellError;
  Session& session = shell.session();
  const bool archivesFirst = session.settings.zipFilenames != 0;
  RereadShelf shelf(options.Values("--shelf"));
  // With --record-changes the recorded digests are replaced by the new reading's. Otherwise they
  // are kept, and a difference stops the write.
  const RecordedDigests digests =
      options.Has("--record-changes") ? RecordedDigests::kReplace : RecordedDigests::kKeep;
  int current = 0;
  int notCurrent = 0;
  for (const std::size_t order : chosen->orders) {
    const CatalogDisk& key = chosen->seen.keys[order];
    const std::string shown = Cp437ToUtf8(key.name);
    const DiskRows& rows = chosen->seen.disks[order];
    // An absent disk has no recorded rows to read from, so null is passed. Stale and current rows
    // are both passed as the record.
    const IndexedDisk* recorded = rows.state == DiskState::kAbsent ? nullptr : &rows.disk;
    const FoundAgain found =
        ReadFromRecordOrShelf(session.dos, key, chosen->seen.lists[order], recorded, shelf,
                              archivesFirst, true, RereadWanted::kSameList);
    if (!found.rows) {
      std::fprintf(stderr, "%s: %s\n", shown.c_str(), found.problem.c_str());
      ++notCurrent;
      continue;
    }
    const Result<std::vector<std::string>> written =
        IndexDiskette(session.index, shell.catalog(), *found.rows, digests);
    // IndexDiskette lists what differs from the record, and an empty list means the rows were
    // written. A non-empty list, or an error, leaves the disk not current.
    if (!written.ok() || !written->empty()) {
      std::string why;
      if (!written.ok()) {
        why = MessageLine(written.error().message);
      } else {
        // "image" stays as given and every other item gets "changed " before it, joined by commas.
        // For the items image and size, the text is "image, changed size".
        for (const std::string& what : *written)
          why += (why.empty() ? "" : ", ") + (what == "image" ? what : "changed " + what);
        why = "changed since it was indexed (" + why +
              "); nothing written (verify tells more; add --replace " + shown +
              " or index --record-changes records it as it is now)";
      }
      std::fprintf(stderr, "%s: %s\n", shown.c_str(), why.c_str());
      ++notCurrent;
      continue;
    }
    std::printf("%s: indexed from %s%s\n", shown.c_str(),
                ShownHostPath(found.rows->disk.sourcePath).c_str(),
                found.fromShelf ? std::string(kFoundOnShelf).c_str() : "");
    ++current;
  }
  if (const std::string notice = session.index.TakeNotice(); !notice.empty())
    ShellProblem("index", notice);
  std::printf("%d indexed, %d not current\n", current, notCurrent);
  // Any disk left not current makes the result kShellSome.
  return notCurrent == 0 ? kShellOk : kShellSome;
}

}  // namespace qb
