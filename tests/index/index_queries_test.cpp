// Questions over the current disks: copies of files, disks whose files all
// exist elsewhere, and the disks and files with given sizes and hashes (as
// DAT files list them). Rows that are not current never take part.
#include <gtest/gtest.h>

#include "index/collection_index.h"
#include "index/index_test_support.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

using test::OpenIndex;
using test::SampleHashes;

// The short name is whatever follows the last backslash, so "\\SUB\\A2.TXT" gives "A2.TXT"; a path
// with no backslash makes rfind return npos, and npos + 1 wraps to 0, so the whole path is kept.
IndexedEntry File(const std::string& path, std::int64_t size, const Hashes& hashes) {
  IndexedEntry e;
  e.path = path;
  e.shortName = path.substr(path.rfind('\\') + 1);
  e.size = size;
  e.hashes = hashes;
  return e;
}

// A disk record paired with its entries, the two arguments that run->Add takes.
struct Disk {
  IndexedDisk disk;
  std::vector<IndexedEntry> entries;
};

// The fingerprint comes from the name and the entries' short names, the same way SetUp builds the
// catalog's list, so a disk counts as current unless that list is changed afterwards. The hashed
// flag is left true for every disk but D6.
Disk MakeDisk(const std::string& name, std::vector<IndexedEntry> entries, bool hashed = true) {
  Disk d;
  d.disk.name = name;
  d.disk.sourcePath = "/floppies/" + name;
  d.disk.hashed = hashed;
  d.entries = std::move(entries);
  d.disk.fingerprint = ListFingerprint(name, test::ListNames(d.entries));
  return d;
}

// Contents: X (100 bytes), Y (50), Z (1000), W (7, on one disk only).
const Hashes kX = SampleHashes(1);
const Hashes kY = SampleHashes(2);
const Hashes kZ = SampleHashes(3);
const Hashes kW = SampleHashes(4);

// The disks' orders are their 0-based places in the disks vector, and every expectation prints
// them as D(order + 1). SetUp writes all eight disks in one committed run, and View reads them
// back against catalogDisks.
class IndexQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The member's short name is taken from "\\ARC.ZIP" before its path is replaced. It has Z's
    // size and hashes, yet the expectations never list D3#2, so archive members do not take part
    // in matches.
    IndexedEntry member = File("\\ARC.ZIP", 1000, kZ);
    member.path = "inner/Z.BIN";
    member.member = ArchiveMember{"\\ARC.ZIP", 10, "deflate", 1};
    // A file with no hashes; it is the reason D7 is never reported as redundant.
    IndexedEntry unreadable = File("\\A.TXT", 100, {});
    disks = {
        MakeDisk("D1", {File("\\A.TXT", 100, kX), File("\\B.TXT", 50, kY)}),
        MakeDisk("D2", {File("\\SUB\\A2.TXT", 100, kX), File("\\B.TXT", 50, kY)}),
        MakeDisk("D3", {File("\\A.TXT", 100, kX), File("\\C.BIN", 1000, kZ), member}),
        MakeDisk("D4", {File("\\C.BIN", 1000, kZ), File("\\OLD\\C.BIN", 1000, kZ)}),
        MakeDisk("D5", {File("\\C.BIN", 1000, kZ)}),  // stale below
        MakeDisk("D6", {File("\\A.TXT", 100, kX)}, false),
        MakeDisk("D7", {File("\\B.TXT", 50, kY), unreadable}),
        MakeDisk("D8", {File("\\B.TXT", 50, kY), File("\\W.TXT", 7, kW)}),
    };
    // D1's image is 368640 bytes with hashes kX. D2's image is 12345 bytes with kY, and its
    // decoded form is 368640 bytes with kX. D5 has D1's image hashes, but its changed catalog
    // entry keeps it from ever being found.
    disks[0].disk.imageSize = 368640;
    disks[0].disk.image = kX;
    disks[1].disk.imageSize = 12345;
    disks[1].disk.image = kY;
    disks[1].disk.decodedSize = 368640;
    disks[1].disk.decoded = kX;
    disks[4].disk.imageSize = 368640;
    disks[4].disk.image = kX;
    // An ASSERT failure here ends SetUp early, and the test reports the failure instead of running
    // on a half-written index.
    CollectionIndex writer = OpenIndex(home.path());
    Result<IndexWriteRun> run = writer.BeginRun();
    ASSERT_TRUE(run.ok());
    for (const Disk& d : disks) ASSERT_TRUE(run->Add(d.disk, d.entries).ok());
    ASSERT_TRUE(run->Commit().ok());
    for (const Disk& d : disks) catalogDisks.push_back({d.disk.name, d.disk.fingerprint});
    // D5's list in the catalog is no longer the one indexed.
    catalogDisks[4].fingerprint = ListFingerprint("D5", {"NEW.TXT"});
  }

  // Each call opens the index again into the fixture's member and returns a view taken against
  // catalogDisks, where D5's fingerprint no longer matches. EXPECT_TRUE is used here because
  // gtest's ASSERT macros need a function that returns void.
  IndexView View() {
    index = OpenIndex(home.path());
    Result<IndexView> view = index.View(catalogDisks);
    EXPECT_TRUE(view.ok());
    return std::move(view).value();
  }

  TempFolder home;
  std::vector<Disk> disks;
  std::vector<CatalogDisk> catalogDisks;
  CollectionIndex index;
};

// A group as "SIZE SHA1: disk#position path, ...", for a readable compare.
std::vector<std::string> Shown(const std::vector<DupeGroup>& groups) {
  // Only the first four characters of the SHA-1 are shown. The disk is printed 1-based from the
  // order, followed by the file's position on that disk.
  std::vector<std::string> lines;
  for (const DupeGroup& g : groups) {
    std::string line = std::to_string(g.size) + " " + g.sha1.substr(0, 4) + " wasted " +
                       std::to_string(g.wastedBytes) + ":";
    for (const DupeFile& f : g.files)
      line += " D" + std::to_string(f.order + 1) + "#" + std::to_string(f.position) + " " + f.path;
    lines.push_back(line);
  }
  return lines;
}

// Wasted bytes are the size times the number of copies after the first. Z is 1000 bytes on three
// files, so 2000 are wasted; X is 100 bytes on four files, so 300; Y is 50 bytes on four files, so
// 150. Groups come out in that order. W sits on D8 alone and forms no group. Z's group leaves out
// D5, which is stale, and D3's archive member.
TEST_F(IndexQueriesTest, DupesAreGroupsOnMoreThanOneDiskMostWastedFirst) {
  IndexView view = View();
  Result<std::vector<DupeGroup>> all = view.FindDupes(0);
  ASSERT_TRUE(all.ok()) << all.error().message;
  const std::string x = kX.sha1.substr(0, 4);
  const std::string y = kY.sha1.substr(0, 4);
  const std::string z = kZ.sha1.substr(0, 4);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ(Shown(*all)[0],
            "1000 " + z + " wasted 2000: D3#1 \\C.BIN D4#0 \\C.BIN D4#1 \\OLD\\C.BIN");
  EXPECT_EQ(Shown(*all)[1],
            "100 " + x + " wasted 300: D1#0 \\A.TXT D2#0 \\SUB\\A2.TXT D3#0 \\A.TXT D6#0 \\A.TXT");
  EXPECT_EQ(Shown(*all)[2],
            "50 " + y + " wasted 150: D1#1 \\B.TXT D2#1 \\B.TXT D7#0 \\B.TXT D8#0 \\B.TXT");
  EXPECT_EQ((*all)[0].sha1, kZ.sha1);

  // A limit of 60 lies between Y's 50 bytes and X's 100, so only Y's group is dropped and X's
  // group becomes the second of two.
  Result<std::vector<DupeGroup>> large = view.FindDupes(60);
  ASSERT_TRUE(large.ok());
  ASSERT_EQ(large->size(), 2u);
  EXPECT_EQ((*large)[1].size, 100);
}

// Holders are the other current disks that hold at least one of the disk's files, listed in
// ascending order. Identical lists the holders whose contents are exactly the same. D4 holds Z
// twice, but only D3 counts as its holder. The unhashed D6 can be a holder even though it is never
// reported itself.
TEST_F(IndexQueriesTest, RedundantDisksHaveEveryFileElsewhere) {
  IndexView view = View();
  Result<std::vector<RedundantDisk>> found = view.FindRedundantDisks();
  ASSERT_TRUE(found.ok()) << found.error().message;
  struct Expected {
    std::size_t order;
    std::vector<std::size_t> holders;
    std::vector<std::size_t> identical;
  };
  // D1 and D2 hold the same files; D3's are on D1, D2, D4 and the unhashed
  // D6; D4's on D3. D5 is stale, D6 not hashed, D7 has an unhashed file,
  // D8 a file of its own.
  const std::vector<Expected> expected = {
      {0, {1, 2, 5, 6, 7}, {1}},
      {1, {0, 2, 5, 6, 7}, {0}},
      {2, {0, 1, 3, 5}, {}},
      {3, {2}, {}},
  };
  // The sizes are checked first so that the loop never indexes past the end of found.
  ASSERT_EQ(found->size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ((*found)[k].order, expected[k].order);
    EXPECT_EQ((*found)[k].holders, expected[k].holders) << "disk " << expected[k].order + 1;
    EXPECT_EQ((*found)[k].identical, expected[k].identical) << "disk " << expected[k].order + 1;
  }
}

// A disk's own image gives decoded false and its decoded form gives decoded true. Hashes given as
// an empty string or nullopt are left out of the compare. Every hash that is given must match, and
// a query with no hash at all matches nothing.
TEST_F(IndexQueriesTest, ImagesAreFoundByTheirOwnOrTheirDecodedHashes) {
  IndexView view = View();
  struct Case {
    const char* what;
    ContentQuery query;
    std::vector<std::pair<std::size_t, bool>> expected;  // order, decoded
  };
  // Each query is a size followed by Hashes in the order CRC-32, MD5, SHA-1, the same order
  // SampleHashes fills them.
  const Case cases[] = {
      {"all three hashes", {368640, kX}, {{0, false}, {1, true}}},
      {"the CRC alone", {368640, {kX.crc32, "", ""}}, {{0, false}, {1, true}}},
      {"the SHA-1 alone", {368640, {std::nullopt, "", kX.sha1}}, {{0, false}, {1, true}}},
      {"one hash differs", {368640, {kX.crc32, kY.md5, kX.sha1}}, {}},
      {"another size", {368641, kX}, {}},
      {"no hash at all", {368640, {}}, {}},
      {"the image of D2", {12345, kY}, {{1, false}}},
  };
  for (const Case& c : cases) {
    Result<std::vector<ImageMatch>> found = view.FindImages(c.query);
    ASSERT_TRUE(found.ok()) << found.error().message;
    std::vector<std::pair<std::size_t, bool>> got;
    for (const ImageMatch& m : *found) got.emplace_back(m.order, m.decoded);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// Matching files come in disk order and then position order. A CRC alone is enough to match, as
// long as the size agrees too.
TEST_F(IndexQueriesTest, FilesAreFoundBySizeAndHashes) {
  IndexView view = View();
  struct Case {
    const char* what;
    ContentQuery query;
    std::vector<std::string> expected;  // "D#position path"
  };
  const Case cases[] = {
      {"by SHA-1",
       {100, kX},
       {"D1#0 \\A.TXT", "D2#0 \\SUB\\A2.TXT", "D3#0 \\A.TXT", "D6#0 \\A.TXT"}},
      {"by CRC alone (members never)",
       {1000, {kZ.crc32, "", ""}},
       {"D3#1 \\C.BIN", "D4#0 \\C.BIN", "D4#1 \\OLD\\C.BIN"}},
      {"by MD5 alone", {7, {std::nullopt, kW.md5, ""}}, {"D8#1 \\W.TXT"}},
      {"a CRC that differs", {1000, {kX.crc32, "", ""}}, {}},
      {"a size that differs", {101, kX}, {}},
  };
  for (const Case& c : cases) {
    Result<std::vector<FileMatch>> found = view.FindFiles(c.query);
    ASSERT_TRUE(found.ok()) << found.error().message;
    std::vector<std::string> got;
    for (const FileMatch& m : *found)
      got.push_back("D" + std::to_string(m.order + 1) + "#" + std::to_string(m.position) + " " +
                    m.path);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// FindFileDisks gives, for each query, the disks holding a match, each disk once. D4 holds Z twice
// but appears once. No file is 368640 bytes, so the last query has no file holders, while the
// earlier ones match no image.
TEST_F(IndexQueriesTest, ManyQueriesInOneReadAnswerAsEachAlone) {
  IndexView view = View();
  // Members, unhashed files and the stale D5 never count; each disk once.
  const std::vector<ContentQuery> queries = {
      {100, kX},                        // D1, D2, D3, D6
      {1000, {kZ.crc32, "", ""}},       // D3, D4 (twice on D4)
      {7, {std::nullopt, kW.md5, ""}},  // D8
      {1000, {kX.crc32, "", ""}},       // none: the CRC differs
      {368640, kX},                     // images of D1 and (decoded) D2
  };
  // These are 0-based orders, so {0, 1, 2, 5} stands for D1, D2, D3 and D6.
  const std::vector<std::vector<std::size_t>> holders = {{0, 1, 2, 5}, {2, 3}, {7}, {}, {}};
  Result<std::vector<std::vector<std::size_t>>> fileDisks = view.FindFileDisks(queries);
  ASSERT_TRUE(fileDisks.ok()) << fileDisks.error().message;
  EXPECT_EQ(*fileDisks, holders);
  Result<std::vector<std::vector<ImageMatch>>> images = view.FindImages(queries);
  ASSERT_TRUE(images.ok());
  ASSERT_EQ(images->size(), queries.size());
  for (std::size_t k = 0; k < queries.size(); ++k) {
    Result<std::vector<ImageMatch>> alone = view.FindImages(queries[k]);
    ASSERT_TRUE(alone.ok());
    ASSERT_EQ((*images)[k].size(), alone->size()) << k;
    for (std::size_t m = 0; m < alone->size(); ++m) {
      EXPECT_EQ((*images)[k][m].order, (*alone)[m].order);
      EXPECT_EQ((*images)[k][m].decoded, (*alone)[m].decoded);
    }
  }
  // The two matches are D1's own image and D2's decoded form; D5's matching image is stale.
  EXPECT_EQ((*images)[4].size(), 2u);
}

}  // namespace
}  // namespace qb
