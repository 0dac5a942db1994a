// hash: the hashes the index lacks, taken by reading each diskette again
// from where it was read, real drives included.
#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/shown_path.h"
#include "shell/disk_reread.h"
#include "shell/shell_commands.h"

namespace qb {

namespace {

// What a reading of the catalog's very list gives the index's rows.
HashUpdate HashesOf(const CatalogDisk& key, const DisketteRows& read) {
  HashUpdate update;
  update.name = key.name;
  update.fingerprint = key.fingerprint;
  update.image = read.disk.image;
  update.decodedSize = read.disk.decodedSize;
  update.decoded = read.disk.decoded;
  update.badSectors = read.disk.badSectors;
  update.hashed = read.disk.hashed;
  for (std::size_t k = 0; k < read.entries.size(); ++k) {
    const IndexedEntry& entry = read.entries[k];
    if (entry.member) continue;
    update.files.push_back(FileHashes{k, entry.hashes, entry.onBadSector});
  }
  return update;
}

}  // namespace

int ShellHash(ShellSession& shell, const ShellOptions& options) {
  if (Status opened = shell.OpenForReading(); !opened.ok()) {
    ShellProblem("hash", opened.error().message);
    return kShellError;
  }
  Result<ShellIndexView> seen = OpenShellIndexView(shell, "hash");
  if (!seen.ok()) {
    ShellProblem("hash", MessageLine(seen.error().message));
    return kShellError;
  }
  std::vector<std::size_t> orders;
  if (!ChosenDisks(*seen, options.operands, "hash", orders)) return kShellError;
  Session& session = shell.session();
  CollectionIndex* index = session.index.Of(shell.catalog());
  if (!seen->view || index == nullptr) {
    ShellProblem("hash", "the index cannot be used");
    return kShellError;
  }
  const bool archivesFirst = session.settings.zipFilenames != 0;
  int hashed = 0;
  int notHashed = 0;
  for (const std::size_t order : orders) {
    const CatalogDisk& key = seen->keys[order];
    const std::string shown = Cp437ToUtf8(key.name);
    const DiskRows& rows = seen->disks[order];
    if (rows.state != DiskState::kCurrent) {
      std::fprintf(stderr, "%s: not indexed for its present list (index reads it again)\n",
                   shown.c_str());
      ++notHashed;
      continue;
    }
    if (rows.disk.hashed) {
      ++hashed;  // nothing missing
      continue;
    }
    const std::string& path = rows.disk.sourcePath;
    const Reread read = ReadAgain(session.dos, key, path, archivesFirst, true);
    if (!read.sameList) {
      std::fprintf(stderr, "%s: %s\n", shown.c_str(), read.problem.c_str());
      ++notHashed;
      continue;
    }
    const Result<DiskState> updated = index->UpdateHashes(HashesOf(key, *read.rows));
    if (!updated.ok()) {
      session.index.Failed(updated.error());
      ShellProblem("hash", MessageLine(updated.error().message));
      return kShellError;
    }
    if (*updated != DiskState::kCurrent || !read.rows->disk.hashed) {
      std::fprintf(stderr, "%s: %s\n", shown.c_str(),
                   *updated != DiskState::kCurrent
                       ? "its rows changed meanwhile; nothing written"
                       : "some files could not be read; their hashes are still missing");
      ++notHashed;
      continue;
    }
    std::printf("%s: hashed from %s\n", shown.c_str(), ShownHostPath(path).c_str());
    ++hashed;
  }
  if (const std::string notice = session.index.TakeNotice(); !notice.empty())
    ShellProblem("hash", notice);
  std::printf("%d hashed, %d not hashed\n", hashed, notHashed);
  return notHashed == 0 ? kShellOk : kShellSome;
}

}  // namespace qb
