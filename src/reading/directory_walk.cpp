#include "reading/directory_walk.h"

#include <array>
#include <span>
#include <string_view>

#include "catalog/catalog_format.h"
#include "catalog/sort_records.h"
#include "command/command_io.h"
#include "command/file_table.h"
#include "reading/archive_reader.h"
#include "reading/list_directory.h"

namespace qb {

namespace {

constexpr int kFileSearch = dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrSystem;
constexpr int kFileMask = dos::kAttrArchive;
constexpr int kFolderSearch = dos::kAttrDirectory;
constexpr int kFolderMask = dos::kAttrDirectory;
constexpr std::string_view kAllNames = "*.*";

// "ZIP", "ARC", "LZH" or "PAK" when the name ends in one of them, else empty.
std::string_view ArchiveKind(std::string_view name) {
  if (name.size() < 3) return {};
  const std::string_view last = name.substr(name.size() - 3);
  for (std::string_view kind : {"ZIP", "ARC", "LZH", "PAK"}) {
    if (last == kind) return kind;
  }
  return {};
}

// The names in ascending byte order, each keyed by itself and 12 blanks.
std::vector<std::string> Sorted(const std::vector<std::string>& names) {
  std::vector<std::array<char, kSortKeySize>> rows(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    rows[k].fill(' ');
    names[k].copy(rows[k].data(), kFileNameSize);
  }
  SortRecords(std::span<std::array<char, kSortKeySize>>(rows));
  std::vector<std::string> sorted;
  sorted.reserve(rows.size());
  for (const auto& row : rows) sorted.emplace_back(row.data(), kFileNameSize);
  return sorted;
}

// A search ends with "no more files", or earlier with "file not found" or
// "path not found" (as before, such a directory is passed over); the codes
// from "write-protected" (19) up are the drive or diskette failing.
bool SearchFailed(int result) { return result >= dos::kWriteProtected; }

bool Full(const std::vector<std::string>& entries) {
  return entries.size() > static_cast<std::size_t>(kMaxDiskEntries);
}

class Walk {
 public:
  Walk(Session& session, bool archiveOption, std::vector<std::string>& entries,
       std::vector<std::string>* unreadable, std::vector<std::size_t>* rootFiles)
      : session_(session),
        archiveOption_(archiveOption),
        entries_(entries),
        unreadable_(unreadable),
        rootFiles_(rootFiles) {}

  WalkEnd Folder(const std::string& path, bool top) {
    Listing files{kFileSearch, kFileMask, {}};
    Listing folders{kFolderSearch, kFolderMask, {}};
    const std::string pattern = path + std::string(kAllNames);
    if (SearchFailed(ListDirectoryTwice(session_.dos, pattern, files, folders))) {
      if (top) return WalkEnd::kReadError;
      Unreadable(path);
      return WalkEnd::kComplete;
    }
    if (session_.dos.DamagedEntries() > 0) Unreadable(path);
    for (const std::string& name : Sorted(files.names)) {
      const std::string shortName = WithoutTrailingBlanks(name);
      // A folder's entries for itself and its parent, whatever attributes
      // a damaged diskette gives them, are no files.
      if (shortName == "." || shortName == "..") continue;
      if (top && rootFiles_ != nullptr) rootFiles_->push_back(entries_.size());
      entries_.push_back(name);
      if (Full(entries_)) return WalkEnd::kTooManyEntries;
      if (!archiveOption_) continue;
      const std::string file = path + shortName;
      const std::string_view kind = ArchiveKind(file);
      // A longer name would reach the drive cut, naming some other file.
      if (kind.empty() || file.size() > dos::kMaxPathLength) continue;
      ShowAtOnce(session_,
                 "Extracting filenames from " + std::string(kind) + " file " + shortName + ".");
      for (std::string& member : ListArchiveMembers(session_.dos, file)) {
        entries_.push_back(std::move(member));
        if (Full(entries_)) return WalkEnd::kTooManyEntries;
      }
    }

    for (const std::string& name : folders.names) {
      const std::string folder = WithoutTrailingBlanks(name);
      if (folder == "." || folder == "..") continue;
      // A name holding "\" or "/" (or none at all) names no folder below
      // this one but one on the way here, or another: never walked.
      if (!IsRootFileName(folder)) {
        Unreadable(path);
        continue;
      }
      const std::string below = path + folder + "\\";
      // Its search pattern would reach the drive cut, naming another folder.
      if (below.size() + kAllNames.size() > dos::kMaxPathLength) {
        Unreadable(below);
        continue;
      }
      if (const WalkEnd end = Folder(below, false); end != WalkEnd::kComplete) return end;
    }
    return WalkEnd::kComplete;
  }

 private:
  void Unreadable(const std::string& place) {
    if (unreadable_ == nullptr) return;
    if (unreadable_->empty() || unreadable_->back() != place) unreadable_->push_back(place);
  }

  Session& session_;
  bool archiveOption_;
  std::vector<std::string>& entries_;
  std::vector<std::string>* unreadable_;
  std::vector<std::size_t>* rootFiles_;
};

}  // namespace

WalkEnd WalkDirectory(Session& session, const std::string& path, bool archiveOption,
                      std::vector<std::string>& entries, std::vector<std::string>* unreadable,
                      std::vector<std::size_t>* rootFiles) {
  return Walk(session, archiveOption, entries, unreadable, rootFiles).Folder(path, true);
}

DiskWalkEnd WalkDataDisk(Session& session, DiskListing& listing) {
  listing = DiskListing{};
  switch (WalkDirectory(session, session.settings.dataDrivePath, session.settings.zipFilenames != 0,
                        listing.names, nullptr, &listing.rootFiles)) {
    case WalkEnd::kComplete: return DiskWalkEnd::kWhole;
    case WalkEnd::kTooManyEntries: return DiskWalkEnd::kPartial;
    case WalkEnd::kReadError: return DiskWalkEnd::kUnreadable;
  }
  return DiskWalkEnd::kUnreadable;
}

}  // namespace qb
