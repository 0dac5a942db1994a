#include "shell/disk_reread.h"

#include <utility>

#include "platform/cp437.h"
#include "platform/short_names.h"
#include "platform/shown_path.h"
#include "platform/text.h"
#include "shell/diskette_readers.h"
#include "shell/shell_session.h"

namespace qb {

bool ChosenDisks(const ShellIndexView& seen, const std::vector<std::string>& named,
                 std::string_view command, std::vector<std::size_t>& orders) {
  if (named.empty()) {
    for (std::size_t k = 0; k < seen.keys.size(); ++k) orders.push_back(k);
    return true;
  }
  bool known = true;
  for (const std::string& name : named) {
    const std::optional<std::string> typed = HostNameToCp437(name);
    std::optional<std::size_t> found;
    for (std::size_t k = 0; typed && k < seen.keys.size(); ++k) {
      if (UpperCased(seen.keys[k].name) == UpperCased(WithoutTrailingBlanks(*typed))) found = k;
    }
    if (!found) {
      ShellProblem(command, "no disk " + name + " in the catalog");
      known = false;
      continue;
    }
    orders.push_back(*found);
  }
  return known;
}

Reread ReadAgain(DosServices& dos, const CatalogDisk& key, const std::string& path,
                 bool archivesFirst, bool hashes) {
  Reread result;
  for (const bool archives : {archivesFirst, !archivesFirst}) {
    ReadEvents quiet;
    DisketteReadOptions run;
    run.archives = archives;
    run.hashes = hashes;
    DisketteReading reading = ReadOneDiskette(dos, path, run, key.name, quiet);
    if (!reading.skipped.empty() || !reading.contents.ok()) {
      result.problem = ShownHostPath(path) + ": " +
                       (!reading.skipped.empty() ? reading.skipped
                                                 : MessageLine(reading.contents.error().message));
      return result;
    }
    // An unlabelled diskette is named key: only its list can tell it.
    if (const std::string label = WithoutTrailingBlanks(reading.label); label != key.name) {
      result.otherDiskette = true;
      result.problem = "the diskette at " + ShownHostPath(path) + " is " + Cp437ToUtf8(label);
      return result;
    }
    DisketteRows read = RowsOf(key.name, *reading.contents);
    if (read.disk.fingerprint == key.fingerprint) {
      result.rows = std::move(read);
      result.sameList = true;
      result.problem.clear();
      return result;
    }
    if (!result.rows) result.rows = std::move(read);
    result.problem = "the diskette at " + ShownHostPath(path) +
                     " no longer holds the catalog's list; nothing changed (add --replace reads it "
                     "again)";
  }
  return result;
}

}  // namespace qb
