// Questions over the current disks' files and images: copies (dupes), disks
// whose files all exist elsewhere, and the disks and files that have given
// sizes and hashes (matching DAT files).
#include <algorithm>
#include <limits>
#include <set>
#include <tuple>
#include <unordered_map>

#include "index/collection_index.h"
#include "index/disk_reads.h"
#include "index/index_rows.h"
#include "index/index_state.h"

namespace qb {

namespace {

// Files (not members) with a SHA-1, by size and SHA-1, from the index that
// holds just these columns (and the key: disk, position).
constexpr char kFilesByContent[] =
    "SELECT size, sha1, disk, position FROM main.entries INDEXED BY entries_by_content"
    " WHERE sha1 IS NOT NULL AND archive IS NULL AND size >= ?1 ORDER BY size, sha1";
constexpr char kPathOf[] = "SELECT path FROM main.entries WHERE disk = ?1 AND position = ?2";
constexpr char kHashedDisks[] = "SELECT id FROM main.disks WHERE hashed = 1";
constexpr char kUnhashedFiles[] =
    "SELECT disk, count(*) FROM main.entries WHERE sha1 IS NULL AND archive IS NULL"
    " GROUP BY disk";
// (CROSS JOIN keeps the tables in this order: the few rows of one size
// first.)
constexpr char kImagesOfSize[] =
    "SELECT o.ord, d.image_size, d.image_crc32, d.image_md5, d.image_sha1,"
    " d.decoded_size, d.decoded_crc32, d.decoded_md5, d.decoded_sha1"
    " FROM main.disks d CROSS JOIN temp.catalog_order o"
    " WHERE (d.image_size = ?1 OR d.decoded_size = ?1)"
    " AND o.name = d.name AND o.fingerprint = d.fingerprint ORDER BY o.ord";
constexpr char kFilesOfSize[] =
    "SELECT o.ord, e.position, e.path, e.crc32, e.md5, e.sha1"
    " FROM main.entries e INDEXED BY entries_by_content"
    " CROSS JOIN main.disks d CROSS JOIN temp.catalog_order o"
    " WHERE e.size = ?1 AND e.sha1 IS NOT NULL AND e.archive IS NULL"
    " AND d.id = e.disk AND o.name = d.name AND o.fingerprint = d.fingerprint"
    " ORDER BY o.ord, e.position";
constexpr char kFilesOfSizeAndSha1[] =
    "SELECT o.ord, e.position, e.path, e.crc32, e.md5, e.sha1"
    " FROM main.entries e INDEXED BY entries_by_content"
    " CROSS JOIN main.disks d CROSS JOIN temp.catalog_order o"
    " WHERE e.size = ?1 AND e.sha1 = ?2 AND e.archive IS NULL"
    " AND d.id = e.disk AND o.name = d.name AND o.fingerprint = d.fingerprint"
    " ORDER BY o.ord, e.position";

// The first catalog place of each current stored disk.
std::unordered_map<std::int64_t, std::size_t> CurrentPlaces(const OrderStates& found) {
  std::unordered_map<std::int64_t, std::size_t> places;
  for (std::size_t k = 0; k < found.states.size(); ++k) {
    if (found.states[k] == DiskState::kCurrent) places.emplace(found.ids[k], k);
  }
  return places;
}

// A file met by the scan by content.
struct ContentRow {
  std::int64_t size = 0;
  std::string sha1;
  std::int64_t id = 0;
  std::size_t order = 0;
  std::size_t position = 0;
};

// Calls group(rows) for each run of current files of one size and SHA-1.
template <typename Group>
Status ScanByContent(IndexState& state, std::int64_t minSize,
                     const std::unordered_map<std::int64_t, std::size_t>& places, Group group) {
  QB_TRY_ASSIGN(StatementUse use, KeptStatement(state, kFilesByContent));
  use->BindInt(1, minSize);
  std::vector<ContentRow> rows;
  for (;;) {
    Result<bool> row = use->Step();
    if (!row.ok()) return IndexReadFailure(state, row.error());
    ContentRow next;
    if (*row) {
      RowReader read(*use);
      next.size = read.Int(0, 0, kLargestSize, "an entry's size");
      read.Digest(1, kSha1Digits, "a file SHA-1", next.sha1);
      next.id = read.Int(2, std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max(), "an entry's disk");
      next.position = static_cast<std::size_t>(read.Int(3, 0, kLargestSize, "an entry's position"));
      if (!read.problem().empty()) return IndexDamaged(state, read.problem());
      const auto place = places.find(next.id);
      if (place == places.end()) continue;
      next.order = place->second;
    }
    if (!rows.empty() &&
        (!*row || next.size != rows.front().size || next.sha1 != rows.front().sha1)) {
      QB_TRY(group(rows));
      rows.clear();
    }
    if (!*row) return Ok();
    rows.push_back(std::move(next));
  }
}

// The catalog places of the disks the rows are on, each once, ascending.
std::vector<std::size_t> DistinctDisks(const std::vector<ContentRow>& rows) {
  std::vector<std::size_t> orders;
  for (const ContentRow& r : rows) orders.push_back(r.order);
  std::sort(orders.begin(), orders.end());
  orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
  return orders;
}

// Three columns from first on: crc32, md5, sha1.
Hashes ReadHashes(RowReader& read, int first) {
  Hashes hashes;
  hashes.crc32 = read.Crc(first, "a CRC-32");
  read.Digest(first + 1, kMd5Digits, "an MD5", hashes.md5);
  read.Digest(first + 2, kSha1Digits, "a SHA-1", hashes.sha1);
  return hashes;
}

}  // namespace

Result<std::vector<DupeGroup>> IndexView::FindDupes(std::int64_t minSize) {
  QB_TRY(CheckUsable());
  QB_TRY_ASSIGN(ReadScope read, ReadScope::Begin(*state_));
  QB_TRY_ASSIGN(const OrderStates found, ReadOrderStates(*state_, states_.size()));
  const auto places = CurrentPlaces(found);
  std::vector<DupeGroup> groups;
  std::vector<std::vector<std::int64_t>> ids;  // of each group's files
  QB_TRY(ScanByContent(*state_, std::max<std::int64_t>(minSize, 0), places,
                       [&](std::vector<ContentRow>& rows) -> Status {
                         if (DistinctDisks(rows).size() < 2) return Ok();
                         std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                           return std::tie(a.order, a.position) < std::tie(b.order, b.position);
                         });
                         DupeGroup group;
                         group.size = rows.front().size;
                         group.sha1 = rows.front().sha1;
                         group.wastedBytes =
                             group.size * static_cast<std::int64_t>(rows.size() - 1);
                         std::vector<std::int64_t> fileIds;
                         for (const ContentRow& r : rows) {
                           group.files.push_back({r.order, r.position, {}});
                           fileIds.push_back(r.id);
                         }
                         groups.push_back(std::move(group));
                         ids.push_back(std::move(fileIds));
                         return Ok();
                       }));
  QB_TRY_ASSIGN(StatementUse path, KeptStatement(*state_, kPathOf));
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (std::size_t f = 0; f < groups[g].files.size(); ++f) {
      DupeFile& file = groups[g].files[f];
      path->BindInt(1, ids[g][f]);
      path->BindInt(2, static_cast<std::int64_t>(file.position));
      Result<bool> row = path->Step();
      if (!row.ok()) return IndexReadFailure(*state_, row.error());
      if (!*row) return IndexDamaged(*state_, "an entry is missing");
      RowReader reader(*path);
      reader.Text(0, kLongestPath, "an entry's path", file.path);
      if (!reader.problem().empty()) return IndexDamaged(*state_, reader.problem());
      path->Reset();
    }
  }
  std::stable_sort(groups.begin(), groups.end(), [](const DupeGroup& a, const DupeGroup& b) {
    return std::tie(b.wastedBytes, b.size, a.sha1) < std::tie(a.wastedBytes, a.size, b.sha1);
  });
  return groups;
}

Result<std::vector<RedundantDisk>> IndexView::FindRedundantDisks() {
  QB_TRY(CheckUsable());
  QB_TRY_ASSIGN(ReadScope read, ReadScope::Begin(*state_));
  QB_TRY_ASSIGN(const OrderStates found, ReadOrderStates(*state_, states_.size()));
  auto places = CurrentPlaces(found);
  // Only disks whose every file was hashed can be shown to be redundant.
  std::vector<bool> candidate(states_.size(), false);
  {
    QB_TRY_ASSIGN(StatementUse use, KeptStatement(*state_, kHashedDisks));
    for (;;) {
      Result<bool> row = use->Step();
      if (!row.ok()) return IndexReadFailure(*state_, row.error());
      if (!*row) break;
      const auto place = places.find(use->Int(0));
      if (place != places.end()) candidate[place->second] = true;
    }
  }
  {
    QB_TRY_ASSIGN(StatementUse use, KeptStatement(*state_, kUnhashedFiles));
    for (;;) {
      Result<bool> row = use->Step();
      if (!row.ok()) return IndexReadFailure(*state_, row.error());
      if (!*row) break;
      const auto place = places.find(use->Int(0));
      if (place != places.end() && use->Int(1) > 0) candidate[place->second] = false;
    }
  }
  // Per disk: the content groups of its files that other disks share (in
  // content order), the disks that share them, and whether any file is
  // only on it.
  struct Tally {
    std::vector<std::size_t> groups;
    std::set<std::size_t> holders;
    bool alone = false;
  };
  std::vector<Tally> tallies(states_.size());
  std::size_t groupNumber = 0;
  QB_TRY(ScanByContent(*state_, 0, places, [&](const std::vector<ContentRow>& rows) -> Status {
    const std::vector<std::size_t> disks = DistinctDisks(rows);
    for (const ContentRow& r : rows) {
      if (disks.size() < 2) {
        tallies[r.order].alone = true;
      } else {
        tallies[r.order].groups.push_back(groupNumber);
      }
    }
    if (disks.size() >= 2) {
      for (const std::size_t disk : disks) {
        for (const std::size_t other : disks) {
          if (other != disk) tallies[disk].holders.insert(other);
        }
      }
    }
    ++groupNumber;
    return Ok();
  }));
  std::vector<RedundantDisk> redundant;
  for (std::size_t k = 0; k < tallies.size(); ++k) {
    const Tally& tally = tallies[k];
    if (!candidate[k] || tally.alone || tally.groups.empty()) continue;
    redundant.push_back({k, {tally.holders.begin(), tally.holders.end()}, {}});
  }
  for (RedundantDisk& disk : redundant) {
    for (const RedundantDisk& other : redundant) {
      if (other.order != disk.order && tallies[other.order].groups == tallies[disk.order].groups)
        disk.identical.push_back(other.order);
    }
  }
  return redundant;
}

Result<std::vector<ImageMatch>> IndexView::FindImages(const ContentQuery& query) {
  QB_TRY(CheckUsable());
  QB_TRY_ASSIGN(StatementUse use, KeptStatement(*state_, kImagesOfSize));
  use->BindInt(1, query.size);
  std::vector<ImageMatch> matches;
  for (;;) {
    Result<bool> row = use->Step();
    if (!row.ok()) return IndexReadFailure(*state_, row.error());
    if (!*row) return matches;
    RowReader read(*use);
    const auto order = static_cast<std::size_t>(use->Int(0));
    const std::optional<std::int64_t> imageSize =
        read.OptionalInt(1, 0, kLargestSize, "an image size");
    const Hashes image = ReadHashes(read, 2);
    const std::optional<std::int64_t> decodedSize =
        read.OptionalInt(5, 0, kLargestSize, "a decoded size");
    const Hashes decoded = ReadHashes(read, 6);
    if (!read.problem().empty()) return IndexDamaged(*state_, read.problem());
    if (order >= states_.size()) continue;
    if (imageSize == query.size && HashesAgree(image, query.hashes)) {
      matches.push_back({order, false});
    } else if (decodedSize == query.size && HashesAgree(decoded, query.hashes)) {
      matches.push_back({order, true});
    }
  }
}

Result<std::vector<FileMatch>> IndexView::FindFiles(const ContentQuery& query) {
  QB_TRY(CheckUsable());
  const bool bySha1 = !query.hashes.sha1.empty();
  QB_TRY_ASSIGN(StatementUse use,
                KeptStatement(*state_, bySha1 ? kFilesOfSizeAndSha1 : kFilesOfSize));
  use->BindInt(1, query.size);
  if (bySha1) use->BindText(2, query.hashes.sha1);
  std::vector<FileMatch> matches;
  for (;;) {
    Result<bool> row = use->Step();
    if (!row.ok()) return IndexReadFailure(*state_, row.error());
    if (!*row) return matches;
    RowReader read(*use);
    FileMatch match;
    match.order = static_cast<std::size_t>(use->Int(0));
    match.position = static_cast<std::size_t>(read.Int(1, 0, kLargestSize, "an entry's position"));
    read.Text(2, kLongestPath, "an entry's path", match.path);
    const Hashes stored = ReadHashes(read, 3);
    if (!read.problem().empty()) return IndexDamaged(*state_, read.problem());
    if (match.order < states_.size() && HashesAgree(stored, query.hashes))
      matches.push_back(std::move(match));
  }
}

}  // namespace qb
