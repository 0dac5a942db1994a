/*
 * Derives views of a walk's DisketteContents: the root-relative path of an entry or its archive,
 * the count of files on bad sectors, and the catalog's names in order.
 */
#include "reading/diskette_entry.h"

#include "platform/text.h"

namespace qb {

std::string PathOnDiskette(const DisketteContents& contents, const DisketteEntry& entry) {
  const DisketteEntry* file = &entry;
  // An archive index outside entries falls back to the member itself; a folder index outside
  // folders yields an empty folder.
  if (entry.archive >= 0 && static_cast<std::size_t>(entry.archive) < contents.entries.size())
    file = &contents.entries[static_cast<std::size_t>(entry.archive)];
  const std::string folder =
      file->folder < contents.folders.size() ? contents.folders[file->folder] : std::string();
  // Drops the drive: "A:\SUB\" with "FILE.TXT   " gives "\SUB\FILE.TXT"; a folder without "\"
  // gives "\".
  const std::size_t root = folder.find('\\');
  return (root == std::string::npos ? std::string("\\") : folder.substr(root)) +
         WithoutTrailingBlanks(file->name);
}

std::size_t FilesOnBadSectors(const DisketteContents& contents) {
  std::size_t count = 0;
  for (const DisketteEntry& entry : contents.entries)
    if (entry.archive < 0 && entry.onBadSector) ++count;
  return count;
}

std::vector<std::string> EntryNames(const DisketteContents& contents) {
  std::vector<std::string> names;
  names.reserve(contents.entries.size());
  for (const DisketteEntry& entry : contents.entries) names.push_back(entry.name);
  return names;
}

}  // namespace qb
