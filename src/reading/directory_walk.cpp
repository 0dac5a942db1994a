#include "reading/directory_walk.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "reading/archive_reader.h"
#include "reading/list_directory.h"
#include "reading/root_file_name.h"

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

// In ascending byte order of their names (12 characters each); entries of
// one name keep the drive's order.
void SortByName(std::vector<DisketteEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const DisketteEntry& a, const DisketteEntry& b) { return a.name < b.name; });
}

// A search ends with "no more files", or earlier with "file not found" or
// "path not found" (as before, such a directory is passed over); the codes
// from "write-protected" (19) up are the drive or diskette failing.
bool SearchFailed(int result) { return result >= dos::kWriteProtected; }

// A folder's name as its listing gives it, without the blanks that pad it.
std::string ShortName(const DisketteEntry& entry) { return WithoutTrailingBlanks(entry.name); }

class Walk {
 public:
  Walk(DosServices& dos, bool archiveOption, DisketteContents& contents, ReadEvents& events)
      : dos_(dos), archiveOption_(archiveOption), contents_(contents), events_(events) {}

  WalkEnd Folder(const std::string& path, bool top) {
    Listing files{kFileSearch, kFileMask, {}};
    Listing folders{kFolderSearch, kFolderMask, {}};
    const std::string pattern = path + std::string(kAllNames);
    if (SearchFailed(ListDirectoryTwice(dos_, pattern, files, folders))) {
      if (top) return WalkEnd::kReadError;
      Unreadable(path);
      return WalkEnd::kComplete;
    }
    const auto folder = static_cast<std::uint32_t>(contents_.folders.size());
    contents_.folders.push_back(path);
    if (dos_.DamagedEntries() > 0) Unreadable(path);
    SortByName(files.entries);
    for (DisketteEntry& entry : files.entries) {
      const std::string shortName = ShortName(entry);
      // A folder's entries for itself and its parent, whatever attributes
      // a damaged diskette gives them, are no files.
      if (shortName == "." || shortName == "..") continue;
      entry.folder = folder;
      if (!Add(std::move(entry), path)) return WalkEnd::kTooManyEntries;
      if (!archiveOption_) continue;
      const std::string file = path + shortName;
      const std::string_view kind = ArchiveKind(file);
      // A longer name would reach the drive cut, naming some other file.
      if (kind.empty() || file.size() > dos::kMaxPathLength) continue;
      const auto archive = static_cast<std::int32_t>(contents_.entries.size() - 1);
      events_.ArchiveEntered(contents_.entries.back(), kind);
      for (std::string& name : ListArchiveMembers(dos_, file)) {
        DisketteEntry member;
        member.name = std::move(name);
        member.folder = folder;
        member.archive = archive;
        if (!Add(std::move(member), path)) return WalkEnd::kTooManyEntries;
      }
    }

    for (const DisketteEntry& entry : folders.entries) {
      const std::string name = ShortName(entry);
      if (name == "." || name == "..") continue;
      // A name holding "\" or "/" (or none at all) names no folder below
      // this one but one on the way here, or another: never walked.
      if (!IsRootFileName(name)) {
        Unreadable(path);
        continue;
      }
      const std::string below = path + name + "\\";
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
  // False once the entries are more than a slot counts.
  bool Add(DisketteEntry entry, const std::string& folder) {
    contents_.entries.push_back(std::move(entry));
    events_.EntryFound(contents_.entries.back(), folder);
    return contents_.entries.size() <= static_cast<std::size_t>(kMaxDiskEntries);
  }

  void Unreadable(const std::string& place) {
    std::vector<std::string>& unreadable = contents_.unreadable;
    if (!unreadable.empty() && unreadable.back() == place) return;
    unreadable.push_back(place);
    events_.PlaceUnreadable(place);
  }

  DosServices& dos_;
  bool archiveOption_;
  DisketteContents& contents_;
  ReadEvents& events_;
};

}  // namespace

WalkEnd WalkDirectory(DosServices& dos, const std::string& path, bool archiveOption,
                      DisketteContents& contents, ReadEvents& events) {
  return Walk(dos, archiveOption, contents, events).Folder(path, true);
}

}  // namespace qb
