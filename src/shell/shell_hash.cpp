// hash: the hashes the index lacks, taken by reading each diskette again
// from where it was read, real drives included, or from the shelf.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/shown_path.h"
#include "shell/disk_reread.h"
#include "shell/index_reading.h"
#include "shell/shell_commands.h"

namespace qb {

namespace {

// What a reading of the catalog's very list gives the index's rows.
HashUpdate HashesOf(const CatalogDisk& key, const DisketteRows& read) {
  // The catalog key's name and fingerprint go with the update. The image and decoded sizes and
  // hashes, the bad sectors and the hashed flag come from the new reading.
  HashUpdate update;
  update.name = key.name;
  update.fingerprint = key.fingerprint;
  update.imageSize = read.disk.imageSize;
  update.image = read.disk.image;
  update.decodedSize = read.disk.decodedSize;
  update.decoded = read.disk.decoded;
  update.badSectors = read.disk.badSectors;
  update.hashed = read.disk.hashed;
  // Archive members are skipped, but k stays the entry's place in read.entries. For entries A, a
  // member of A.ZIP, then B, the files sent are 0 and 2.
  for (std::size_t k = 0; k < read.entries.size(); ++k) {
    const IndexedEntry& entry = read.entries[k];
    if (entry.member) continue;
    update.files.push_back(FileHashes{k, entry});
  }
  return update;
}

}  // namespace

// Only fills hashes for disks whose rows are current. Returns kShellOk only when no chosen disk is
// left unhashed. An index read or write failure stops the run with kShellError.
int ShellHash(ShellSession& shell, const ShellOptions& options) {
  std::optional<ChosenDisks> chosen = ChooseIndexedDisks(shell, options, "hash");
  if (!chosen) return kShellError;
  Session& session = shell.session();
  CollectionIndex& index = *session.index.Of(shell.catalog());
  const bool archivesFirst = session.settings.zipFilenames != 0;
  RereadShelf shelf(options.Values("--shelf"));
  int hashed = 0;
  int notHashed = 0;
  for (const std::size_t order : chosen->orders) {
    const CatalogDisk& key = chosen->seen.keys[order];
    const std::string shown = Cp437ToUtf8(key.name);
    const DiskRows& rows = chosen->seen.disks[order];
    // Stale or absent rows are counted as not hashed and skipped, because the disk needs index
    // first.
    if (rows.state != DiskState::kCurrent) {
      std::fprintf(stderr, "%s: not indexed for its present list (index reads it again)\n",
                   shown.c_str());
      ++notHashed;
      continue;
    }
    // An already hashed disk counts as hashed without reading the diskette again.
    if (rows.disk.hashed) {
      ++hashed;  // nothing missing
      continue;
    }
    // The rows are read whole first: damage in them is met here, not hidden.
    if (Result<DiskRows> whole = chosen->seen.view->ReadDisk(order); !whole.ok()) {
      TellReadFailure(shell, "hash", whole.error());
      return kShellError;
    }
    // kSameList requires the reading to yield the list the catalog holds. Otherwise found.rows is
    // empty and found.problem says why.
    const FoundAgain found =
        ReadFromRecordOrShelf(session.dos, key, chosen->seen.lists[order], &rows.disk, shelf,
                              archivesFirst, true, RereadWanted::kSameList);
    if (!found.rows) {
      std::fprintf(stderr, "%s: %s\n", shown.c_str(), found.problem.c_str());
      ++notHashed;
      continue;
    }
    // A failed update is an index failure and ends the whole run. A diskette that could not be
    // read is only counted and skipped.
    const Result<HashWrite> updated = index.UpdateHashes(HashesOf(key, *found.rows));
    if (!updated.ok()) {
      TellReadFailure(shell, "hash", updated.error());
      return kShellError;
    }
    // A disk counts as hashed only when the write happened and the new reading was itself fully
    // hashed. kChanged means the diskette differs from its recorded rows. Any other unwritten
    // result means the rows changed between the view and the write.
    if (*updated != HashWrite::kWritten || !found.rows->disk.hashed) {
      const std::string why =
          *updated == HashWrite::kChanged
              ? "changed since it was read; run add --replace " + shown + " or index"
          : *updated != HashWrite::kWritten
              ? std::string("its rows changed meanwhile; nothing written")
              : std::string("some files could not be read; their hashes are still missing");
      std::fprintf(stderr, "%s: %s\n", shown.c_str(), why.c_str());
      ++notHashed;
      continue;
    }
    std::printf("%s: hashed from %s%s\n", shown.c_str(), ShownHostPath(found.path).c_str(),
                found.fromShelf ? std::string(kFoundOnShelf).c_str() : "");
    ++hashed;
  }
  // The index's notice is taken once, after every disk.
  if (const std::string notice = session.index.TakeNotice(); !notice.empty())
    ShellProblem("hash", notice);
  std::printf("%d hashed, %d not hashed\n", hashed, notHashed);
  return notHashed == 0 ? kShellOk : kShellSome;
}

}  // namespace qb
