/*
 * Turns the index's duplicate groups and redundant disks into tab-separated lines, mapping each
 * catalog order the index reports to that disk's name in disks; orders past the end of disks are
 * passed over. Text collects in a TextOutput and goes to the sink in pieces. The index query runs
 * first, so its failure returns before any text is made, and the final Flush hands on whatever is
 * left.
 */
#include "collection/dupe_lines.h"

#include "platform/cp437.h"

namespace qb {

namespace {

// Each disk's name as shown, made once.
std::vector<std::string> ShownNames(const std::vector<CatalogDisk>& disks) {
  std::vector<std::string> names;
  names.reserve(disks.size());
  for (const CatalogDisk& disk : disks) names.push_back(Cp437ToUtf8(disk.name));
  return names;
}

// Names are joined by kDiskListSeparator; first turns false only once a name is written, so a
// skipped order never leaves a separator at the start.
void AppendDiskList(std::string& out, const std::vector<std::size_t>& orders,
                    const std::vector<CatalogDisk>& disks) {
  bool first = true;
  for (const std::size_t order : orders) {
    if (order >= disks.size()) continue;
    if (!first) out += kDiskListSeparator;
    first = false;
    out += Cp437ToUtf8(disks[order].name);
  }
}

}  // namespace

Status WriteDupeLines(IndexView& view, const std::vector<CatalogDisk>& disks, std::int64_t minSize,
                      ChunkSink sink) {
  QB_TRY_ASSIGN(const std::vector<DupeGroup> groups, view.FindDupes(minSize));
  const std::vector<std::string> names = ShownNames(disks);
  TextOutput output(std::move(sink));
  std::string& out = output.text();
  bool first = true;
  for (const DupeGroup& group : groups) {
    if (!first) out += '\n';
    first = false;
    // The size and digest are the same for every copy in the group, so they are made once per
    // group.
    const std::string head = std::to_string(group.size) + '\t' + group.sha1 + '\t';
    for (const DupeFile& file : group.files) {
      if (file.order >= disks.size()) continue;
      out += head;
      out += names[file.order];
      out += '\t';
      AppendShownText(out, file.path);
      out += '\n';
    }
    QB_TRY(output.MaybeFlush());
  }
  return output.Flush();
}

Status WriteRedundantDiskLines(IndexView& view, const std::vector<CatalogDisk>& disks,
                               ChunkSink sink) {
  QB_TRY_ASSIGN(const std::vector<RedundantDisk> found, view.FindRedundantDisks());
  TextOutput output(std::move(sink));
  std::string& out = output.text();
  for (const RedundantDisk& disk : found) {
    if (disk.order >= disks.size()) continue;
    out += Cp437ToUtf8(disks[disk.order].name);
    out += '\t';
    AppendDiskList(out, disk.holders, disks);
    if (!disk.identical.empty()) {
      out += '\t';
      out += kIdenticalWords;
      AppendDiskList(out, disk.identical, disks);
    }
    out += '\n';
  }
  return output.Flush();
}

}  // namespace qb
