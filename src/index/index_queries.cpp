// Questions over the current disks' files and images: copies (dupes), disks
// whose files all exist elsewhere, and the disks and files that have given
// sizes and hashes (matching DAT files).
#include <algorithm>
#include <limits>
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
// Paths are fetched by key only for the files that end up in groups, so the content scan reads no
// paths.
constexpr char kPathOf[] = "SELECT path FROM main.entries WHERE disk = ?1 AND position = ?2";
// With kUnhashedFiles below, a disk is a candidate only when it is marked hashed and also has no
// unhashed file outside an archive.
constexpr char kHashedDisks[] = "SELECT id FROM main.disks WHERE hashed = 1";
constexpr char kUnhashedFiles[] =
    "SELECT disk, count(*) FROM main.entries INDEXED BY entries_unhashed"
    " WHERE sha1 IS NULL AND archive IS NULL GROUP BY disk";
// (CROSS JOIN keeps the tables in this order: the few rows of one size
// first.)
constexpr char kImagesOfSize[] =
    "SELECT o.ord, d.image_size, d.image_crc32, d.image_md5, d.image_sha1,"
    " d.decoded_size, d.decoded_crc32, d.decoded_md5, d.decoded_sha1"
    " FROM main.disks d CROSS JOIN temp.catalog_order o"
    " WHERE (d.image_size = ?1 OR d.decoded_size = ?1)"
    " AND o.name = d.name AND o.fingerprint = d.fingerprint ORDER BY o.ord";
// (The unary + keeps SQLite from the size indexes: many disks share a size.)
constexpr char kImagesOfSha1[] =
    "SELECT o.ord, d.image_size, d.image_crc32, d.image_md5, d.image_sha1,"
    " d.decoded_size, d.decoded_crc32, d.decoded_md5, d.decoded_sha1"
    " FROM main.disks d CROSS JOIN temp.catalog_order o"
    " WHERE (d.image_sha1 = ?2 OR d.decoded_sha1 = ?2)"
    " AND (+d.image_size = ?1 OR +d.decoded_size = ?1)"
    " AND o.name = d.name AND o.fingerprint = d.fingerprint ORDER BY o.ord";
// Only disks whose stored fingerprint equals their catalog row's are matched, so stale rows never
// answer. The SQL narrows the rows by size and SHA-1, and HashesAgree in the caller decides.
constexpr char kFilesOfSize[] =
    "SELECT o.ord, e.position, e.path, e.crc32, e.md5, e.sha1"
    " FROM main.entries e INDEXED BY entries_by_content"
    " CROSS JOIN main.disks d CROSS JOIN temp.catalog_order o"
    " WHERE e.size = ?1 AND e.sha1 IS NOT NULL AND e.archive IS NULL"
    " AND d.id = e.disk AND o.name = d.name AND o.fingerprint = d.fingerprint"
    " ORDER BY o.ord, e.position";
// Used when the query has a SHA-1, which narrows the rows within one size.
constexpr char kFilesOfSizeAndSha1[] =
    "SELECT o.ord, e.position, e.path, e.crc32, e.md5, e.sha1"
    " FROM main.entries e INDEXED BY entries_by_content"
    " CROSS JOIN main.disks d CROSS JOIN temp.catalog_order o"
    " WHERE e.size = ?1 AND e.sha1 = ?2 AND e.archive IS NULL"
    " AND d.id = e.disk AND o.name = d.name AND o.fingerprint = d.fingerprint"
    " ORDER BY o.ord, e.position";

// The disks holding files of a size (and SHA-1), from the index of contents
// alone (every column named is in it).
constexpr char kFileDisksOfSize[] =
    "SELECT o.ord, e.crc32, e.md5, e.sha1"
    " FROM main.entries e INDEXED BY entries_by_content"
    " CROSS JOIN main.disks d CROSS JOIN temp.catalog_order o"
    " WHERE e.size = ?1 AND e.sha1 IS NOT NULL AND e.archive IS NULL"
    " AND d.id = e.disk AND o.name = d.name AND o.fingerprint = d.fingerprint"
    " ORDER BY o.ord";
// Ordered by place, so repeated rows of one disk are adjacent and FindFileDisks removes them by
// looking only at the last place kept.
constexpr char kFileDisksOfSizeAndSha1[] =
    "SELECT o.ord, e.crc32, e.md5, e.sha1"
    " FROM main.entries e INDEXED BY entries_by_content"
    " CROSS JOIN main.disks d CROSS JOIN temp.catalog_order o"
    " WHERE e.size = ?1 AND e.sha1 = ?2 AND e.archive IS NULL"
    " AND d.id = e.disk AND o.name = d.name AND o.fingerprint = d.fingerprint"
    " ORDER BY o.ord";

// The first catalog place of each current stored disk.
std::unordered_map<std::int64_t, std::size_t> CurrentPlaces(const OrderStates& found) {
  // emplace keeps the first place when one stored id is current at several places.
  std::unordered_map<std::int64_t, std::size_t> places;
  for (std::size_t k = 0; k < found.states.size(); ++k) {
    if (found.states[k] == DiskState::kCurrent) places.emplace(found.ids[k], k);
  }
  return places;
}

// A file met by the scan by content; its size and SHA-1 are its group's.
struct ContentRow {
  // The stored disk id taken from entries.disk.
  std::int64_t id = 0;
  // The catalog place of that disk, from CurrentPlaces.
  std::size_t order = 0;
  std::size_t position = 0;
};
struct ContentKey {
  // -1 never equals a read size, so the first row always starts a new run.
  std::int64_t size = -1;
  std::string sha1;
};

// Calls group(key, rows) for each run of current files of one size and
// SHA-1. A SHA-1 is checked and copied once per run, not once per file.
template <typename Group>
Status ScanByContent(IndexState& state, std::int64_t minSize,
                     const std::unordered_map<std::int64_t, std::size_t>& places, Group group) {
  // Rows arrive sorted by size and SHA-1. A change of either closes the run and passes it to
  // group, and the last run is passed at the end. The key changes even for a row whose disk is not
  // current, which is then dropped. group is never called with an empty run, and an error from it
  // stops the scan.
  QB_TRY_ASSIGN(StatementUse use, KeptStatement(state, kFilesByContent));
  use->BindInt(1, minSize);
  ContentKey key;
  std::vector<ContentRow> rows;
  std::string sha1;
  for (;;) {
    Result<bool> row = use->Step();
    if (!row.ok()) return IndexReadFailure(state, row.error());
    if (!*row) return rows.empty() ? Ok() : group(key, rows);
    RowReader read(*use);
    const std::int64_t size = read.Int(0, 0, kLargestSize, "an entry's size");
    // Equal raw text to the key already checked needs no check, so only a new SHA-1 is decoded and
    // validated into sha1.
    const bool sameKey =
        size == key.size && use->IsText(1) && use->Text(1) == std::string_view(key.sha1);
    if (!sameKey) read.Digest(1, kSha1Digits, "a file SHA-1", sha1);
    ContentRow next;
    // The disk column must only be an integer; an id of no current disk is dropped at the place
    // lookup.
    next.id = read.Int(2, std::numeric_limits<std::int64_t>::min(),
                       std::numeric_limits<std::int64_t>::max(), "an entry's disk");
    next.position = static_cast<std::size_t>(read.Int(3, 0, kLargestSize, "an entry's position"));
    if (!read.problem().empty()) return IndexDamaged(state, read.problem());
    if (!sameKey) {
      // The previous key's run is handed over before the key is replaced.
      if (!rows.empty()) QB_TRY(group(key, rows));
      rows.clear();
      key.size = size;
      // swap moves the new text in without a copy; sha1 then holds the old key until the next
      // Digest overwrites it.
      key.sha1.swap(sha1);
    }
    const auto place = places.find(next.id);
    if (place == places.end()) continue;
    next.order = place->second;
    rows.push_back(next);
  }
}

// The catalog places of the disks the rows are on, each once, ascending.
std::vector<std::size_t> DistinctDisks(const std::vector<ContentRow>& rows) {
  // For example, places 3, 1, 3 give 1, 3.
  std::vector<std::size_t> orders;
  for (const ContentRow& r : rows) orders.push_back(r.order);
  std::sort(orders.begin(), orders.end());
  orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
  return orders;
}

// Three columns from first on: crc32, md5, sha1.
Hashes ReadHashes(RowReader& read, int first) {
  // Each Crc and Digest call records a problem in read, and the caller checks it.
  Hashes hashes;
  hashes.crc32 = read.Crc(first, "a CRC-32");
  read.Digest(first + 1, kMd5Digits, "an MD5", hashes.md5);
  read.Digest(first + 2, kSha1Digits, "a SHA-1", hashes.sha1);
  return hashes;
}

}  // namespace

// Works inside one read scope, so the states and the scan see the same index. A negative minSize
// is clamped to 0. A group is kept only when its files lie on at least two distinct disks; copies
// on one disk alone are not reported. Paths are filled in after the scan, and the groups are
// sorted last.
Result<std::vector<DupeGroup>> IndexView::FindDupes(std::int64_t minSize) {
  QB_TRY(CheckUsable());
  QB_TRY_ASSIGN(ReadScope read, ReadScope::Begin(*state_));
  QB_TRY_ASSIGN(const OrderStates found, ReadOrderStates(*state_, states_.size()));
  const auto places = CurrentPlaces(found);
  std::vector<DupeGroup> groups;
  std::vector<std::vector<std::int64_t>> ids;  // of each group's files
  QB_TRY(ScanByContent(*state_, std::max<std::int64_t>(minSize, 0), places,
                       [&](const ContentKey& key, std::vector<ContentRow>& rows) -> Status {
                         // Two files on one disk and nowhere else do not count.
                         if (DistinctDisks(rows).size() < 2) return Ok();
                         std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                           return std::tie(a.order, a.position) < std::tie(b.order, b.position);
                         });
                         DupeGroup group;
                         group.size = key.size;
                         group.sha1 = key.sha1;
                         // The bytes beyond one copy: size 1000 with 3 files gives 2000.
                         group.wastedBytes =
                             group.size * static_cast<std::int64_t>(rows.size() - 1);
                         std::vector<std::int64_t> fileIds;
                         for (const ContentRow& r : rows) {
                           // The path is left empty here and filled in by the key-ordered reads
                           // below.
                           group.files.push_back({r.order, r.position, {}});
                           fileIds.push_back(r.id);
                         }
                         groups.push_back(std::move(group));
                         ids.push_back(std::move(fileIds));
                         return Ok();
                       }));
  // The paths, read in the order of the table's key: neighbouring reads
  // then fall on pages just read, not all over the file.
  struct PathWanted {
    std::int64_t id;
    std::size_t position;
    std::size_t group;
    std::size_t file;
  };
  // ids[g][f] and groups[g].files[f] were pushed side by side, so they line up.
  std::vector<PathWanted> wanted;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (std::size_t f = 0; f < groups[g].files.size(); ++f)
      wanted.push_back({ids[g][f], groups[g].files[f].position, g, f});
  }
  std::sort(wanted.begin(), wanted.end(), [](const PathWanted& a, const PathWanted& b) {
    return std::tie(a.id, a.position) < std::tie(b.id, b.position);
  });
  QB_TRY_ASSIGN(StatementUse path, KeptStatement(*state_, kPathOf));
  for (const PathWanted& w : wanted) {
    path->BindInt(1, w.id);
    path->BindInt(2, static_cast<std::int64_t>(w.position));
    Result<bool> row = path->Step();
    if (!row.ok()) return IndexReadFailure(*state_, row.error());
    // The scan saw this entry within the same read, so a missing row means damage.
    if (!*row) return IndexDamaged(*state_, "an entry is missing");
    RowReader reader(*path);
    reader.Text(0, kLongestPath, "an entry's path", groups[w.group].files[w.file].path);
    if (!reader.problem().empty()) return IndexDamaged(*state_, reader.problem());
    // Reset lets the statement be bound again for the next path.
    path->Reset();
  }
  // Most wasted bytes first, then the larger size, then SHA-1 ascending; stable_sort keeps the
  // scan order for full ties.
  std::stable_sort(groups.begin(), groups.end(), [](const DupeGroup& a, const DupeGroup& b) {
    return std::tie(b.wastedBytes, b.size, a.sha1) < std::tie(a.wastedBytes, a.size, b.sha1);
  });
  return groups;
}

// A disk is reported when it is current and hashed, has no unhashed file, and every hashed file on
// it is in a content group that spans at least two disks, with at least one such file. Its holders
// are every other disk sharing any of those groups. identical lists the other reported disks whose
// group list is the same.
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
      // Hashed disks that are not current have no place and are ignored.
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
      // A single unhashed file outside an archive removes the disk, since its content cannot be
      // matched.
      if (place != places.end() && use->Int(1) > 0) candidate[place->second] = false;
    }
  }
  // Per disk: the content groups of its files that other disks share (in
  // content order), and whether any file is only on it; per shared group,
  // the disks that hold it.
  struct Tally {
    // Indexes into groupDisks, pushed in scan order, with a repeat for each extra copy on the
    // disk.
    std::vector<std::size_t> groups;
    // Set when any file's content lies on this disk alone.
    bool alone = false;
  };
  std::vector<Tally> tallies(states_.size());
  std::vector<std::vector<std::size_t>> groupDisks;
  QB_TRY(
      ScanByContent(*state_, 0, places,
                    [&](const ContentKey& /*key*/, const std::vector<ContentRow>& rows) -> Status {
                      std::vector<std::size_t> disks = DistinctDisks(rows);
                      for (const ContentRow& r : rows) {
                        // A group held by one disk marks the file alone, even when that disk holds
                        // two copies.
                        if (disks.size() < 2) {
                          tallies[r.order].alone = true;
                        } else {
                          // groupDisks.size() is the index the group receives when it is pushed
                          // below.
                          tallies[r.order].groups.push_back(groupDisks.size());
                        }
                      }
                      if (disks.size() >= 2) groupDisks.push_back(std::move(disks));
                      return Ok();
                    }));
  // The holders of a disk's files: each disk of its groups once (marked with
  // the disk's number as it is taken), not a set grown group by group.
  std::vector<RedundantDisk> redundant;
  // states_.size() equals no k, so every disk starts untaken, and marking with k needs no clearing
  // between disks.
  std::vector<std::size_t> takenFor(states_.size(), states_.size());
  for (std::size_t k = 0; k < tallies.size(); ++k) {
    const Tally& tally = tallies[k];
    if (!candidate[k] || tally.alone || tally.groups.empty()) continue;
    RedundantDisk disk{k, {}, {}};
    // The disk marks itself, so it is never listed as its own holder.
    takenFor[k] = k;
    for (const std::size_t group : tally.groups) {
      for (const std::size_t other : groupDisks[group]) {
        if (takenFor[other] == k) continue;
        takenFor[other] = k;
        disk.holders.push_back(other);
      }
    }
    std::sort(disk.holders.begin(), disk.holders.end());
    redundant.push_back(std::move(disk));
  }
  for (RedundantDisk& disk : redundant) {
    for (const RedundantDisk& other : redundant) {
      // Group lists are compared as ordered sequences, repeats included; the work is quadratic in
      // the number of reported disks.
      if (other.order != disk.order && tallies[other.order].groups == tallies[disk.order].groups)
        disk.identical.push_back(other.order);
    }
  }
  return redundant;
}

// The statement is chosen by whether the query has a SHA-1. The SQL only narrows the rows by size,
// and HashesAgree decides. The image is tried first and the decoded form only if the image fails,
// so each row gives at most one match.
Result<std::vector<ImageMatch>> IndexView::FindImages(const ContentQuery& query) {
  QB_TRY(CheckUsable());
  const bool bySha1 = !query.hashes.sha1.empty();
  QB_TRY_ASSIGN(StatementUse use, KeptStatement(*state_, bySha1 ? kImagesOfSha1 : kImagesOfSize));
  use->BindInt(1, query.size);
  if (bySha1) use->BindText(2, query.hashes.sha1);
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
    // A place beyond the catalog is dropped, but only after the row has been checked for damage.
    if (order >= states_.size()) continue;
    // An absent size is nullopt, which never equals query.size.
    if (imageSize == query.size && HashesAgree(image, query.hashes)) {
      matches.push_back({order, false});
    } else if (decodedSize == query.size && HashesAgree(decoded, query.hashes)) {
      matches.push_back({order, true});
    }
  }
}

// Like FindImages: the SQL narrows the rows by size and SHA-1, and HashesAgree decides. Rows come
// in place then position order, and each agreeing file is kept with its path.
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

// All the answers come from one read scope, so they see one state of the index.
Result<std::vector<std::vector<ImageMatch>>> IndexView::FindImages(
    const std::vector<ContentQuery>& queries) {
  QB_TRY(CheckUsable());
  QB_TRY_ASSIGN(ReadScope read, ReadScope::Begin(*state_));
  std::vector<std::vector<ImageMatch>> answers;
  answers.reserve(queries.size());
  for (const ContentQuery& query : queries) {
    QB_TRY_ASSIGN(std::vector<ImageMatch> answer, FindImages(query));
    answers.push_back(std::move(answer));
  }
  return answers;
}

// Each query gives the places of the current disks holding an agreeing file, each place once and
// ascending, all within one read scope.
Result<std::vector<std::vector<std::size_t>>> IndexView::FindFileDisks(
    const std::vector<ContentQuery>& queries) {
  QB_TRY(CheckUsable());
  QB_TRY_ASSIGN(ReadScope read, ReadScope::Begin(*state_));
  std::vector<std::vector<std::size_t>> answers;
  answers.reserve(queries.size());
  for (const ContentQuery& query : queries) {
    const bool bySha1 = !query.hashes.sha1.empty();
    QB_TRY_ASSIGN(StatementUse use,
                  KeptStatement(*state_, bySha1 ? kFileDisksOfSizeAndSha1 : kFileDisksOfSize));
    use->BindInt(1, query.size);
    if (bySha1) use->BindText(2, query.hashes.sha1);
    std::vector<std::size_t> orders;
    for (;;) {
      Result<bool> row = use->Step();
      if (!row.ok()) return IndexReadFailure(*state_, row.error());
      if (!*row) break;
      RowReader reader(*use);
      const auto order = static_cast<std::size_t>(use->Int(0));
      const Hashes stored = ReadHashes(reader, 1);
      if (!reader.problem().empty()) return IndexDamaged(*state_, reader.problem());
      // Rows are ordered by place, so comparing with the last kept place is enough to drop
      // repeats.
      if (order < states_.size() && HashesAgree(stored, query.hashes) &&
          (orders.empty() || orders.back() != order))
        orders.push_back(order);
    }
    answers.push_back(std::move(orders));
  }
  return answers;
}

}  // namespace qb
