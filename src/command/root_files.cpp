/*
 * Finds which catalogued entries of a disk are files in the root of the diskette in the data
 * drive. WalkDataDisk walks the diskette as Add/Update does, recording every entry name and the
 * positions of root files. Locate reads each catalogued list of the named disk and marks its root
 * entries through MatchRootFiles. NameAt maps a catalog entry position to one of those lists by
 * its offset. Locate must run before NameAt, and each call replaces what the last one found.
 */
#include "command/root_files.h"

#include <unordered_map>

#include "catalog/catalog_format.h"
#include "command/command_io.h"
#include "command/extracting_notice.h"
#include "reading/directory_walk.h"

namespace qb {

namespace {

// How often each name occurs, so that only names held exactly once are matched when the lists
// differ.
std::unordered_map<std::string, int> Counts(const std::vector<std::string>& names) {
  std::unordered_map<std::string, int> counts;
  for (const std::string& name : names) ++counts[name];
  return counts;
}

}  // namespace

std::vector<bool> MatchRootFiles(const std::vector<std::string>& catalogued, const DiskListing& now,
                                 bool whole) {
  std::vector<std::string> listed;
  listed.reserve(now.names.size());
  // Both lists are brought to the same fixed width so stored names and walked names compare equal.
  for (const std::string& name : now.names) listed.push_back(FixedText(name, kFileNameSize));
  std::vector<bool> inRootNow(listed.size(), false);
  for (const std::size_t k : now.rootFiles) {
    if (k < inRootNow.size()) inRootNow[k] = true;
  }
  std::vector<std::string> names;
  names.reserve(catalogued.size());
  for (const std::string& name : catalogued) names.push_back(FixedText(name, kFileNameSize));

  std::vector<bool> inRoot(names.size(), false);
  // Same names in the same order: each entry takes the root flag of its position in the walk.
  if (names == listed) {
    for (std::size_t k = 0; k < names.size(); ++k) inRoot[k] = inRootNow[k];
    return inRoot;
  }
  // A partial walk could hold a matching name again in the part not listed, so nothing counts.
  if (!whole) return inRoot;
  const auto cataloguedCounts = Counts(names);
  std::unordered_map<std::string, std::size_t> placeNow;
  for (std::size_t k = 0; k < listed.size(); ++k) placeNow.emplace(listed[k], k);
  const auto listedCounts = Counts(listed);
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto place = placeNow.find(names[k]);
    // Example: "A.TXT" once in each list and in the root gives true; twice in the catalogue gives
    // false.
    inRoot[k] = place != placeNow.end() && cataloguedCounts.at(names[k]) == 1 &&
                listedCounts.at(names[k]) == 1 && inRootNow[place->second];
  }
  return inRoot;
}

DiskWalkEnd WalkDataDisk(Session& session, DiskListing& listing) {
  listing = DiskListing{};
  DisketteContents contents;
  ExtractingNotice notice(session);
  const WalkEnd end = WalkDirectory(session.dos, session.settings.dataDrivePath,
                                    session.settings.zipFilenames != 0, contents, notice);
  listing.names.reserve(contents.entries.size());
  for (std::size_t k = 0; k < contents.entries.size(); ++k) {
    const DisketteEntry& entry = contents.entries[k];
    // The files of the folder the walk began at, not its archives' members.
    if (entry.folder == 0 && entry.archive < 0) listing.rootFiles.push_back(k);
    listing.names.push_back(entry.name);
  }
  switch (end) {
    case WalkEnd::kComplete: return DiskWalkEnd::kWhole;
    case WalkEnd::kTooManyEntries: return DiskWalkEnd::kPartial;
    case WalkEnd::kReadError: return DiskWalkEnd::kUnreadable;
  }
  return DiskWalkEnd::kUnreadable;
}

Status RootFiles::Locate(Session& session, std::string_view diskName) {
  lists_.clear();
  DiskListing listing;
  const DiskWalkEnd end = WalkDataDisk(session, listing);
  // An unreadable diskette leaves lists_ empty, so NameAt gives empty for every position.
  readable_ = end != DiskWalkEnd::kUnreadable;
  if (!readable_) return Ok();
  // Several catalogued disks may share one name; each gets its own list.
  for (const DiskRecord& disk : session.catalog.disks()) {
    if (disk.diskName != diskName) continue;
    QB_TRY_ASSIGN(const std::vector<FileEntry> entries,
                  session.catalog.ReadFileList(disk.listPos, disk.fileCount));
    List list;
    list.listPos = disk.listPos;
    for (const FileEntry& entry : entries) list.names.push_back(entry.fileName);
    list.inRoot = MatchRootFiles(list.names, listing, end == DiskWalkEnd::kWhole);
    lists_.push_back(std::move(list));
  }
  return Ok();
}

std::string RootFiles::NameAt(std::int32_t entryPos) const {
  for (const List& list : lists_) {
    // Widened to 64 bits so the subtraction cannot overflow; entryPos = listPos + 3 *
    // kFileEntrySize gives entry 3.
    const std::int64_t offset = std::int64_t{entryPos} - list.listPos;
    if (offset < 0 || offset % kFileEntrySize != 0) continue;
    const auto k = static_cast<std::size_t>(offset / kFileEntrySize);
    if (k >= list.names.size()) continue;
    return list.inRoot[k] ? WithoutTrailingBlanks(list.names[k]) : std::string();
  }
  return {};
}

}  // namespace qb
