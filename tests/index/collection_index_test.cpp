// The collection index as a store: what is written is read back field for
// field, only rows whose fingerprint matches the catalog's list are
// current, and each write (replace, run, delete, rename, hashes, carry)
// changes exactly the rows it names.
#include "index/collection_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "index/index_test_support.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

using test::CatalogEntryOf;
using test::MakeSampleDisk;
using test::OpenIndex;
using test::SampleDisk;

// Builds a view for the given catalog list and returns one state per disk, in that list's order. A
// failed view is recorded as a test failure and gives an empty vector, so a caller's size
// assertion or comparison then fails too.
std::vector<DiskState> StatesOf(CollectionIndex& index, const std::vector<CatalogDisk>& disks) {
  Result<IndexView> view = index.View(disks);
  EXPECT_TRUE(view.ok()) << (view.ok() ? "" : view.error().message);
  return view.ok() ? view->states() : std::vector<DiskState>{};
}

// Every entry of every current disk, as the scan gives them.
std::vector<ScannedEntry> ScanAll(IndexView& view) {
  // Collects entries by calling Next until it returns false or fails. An error ends the loop after
  // being recorded, so the caller gets the entries read up to that point.
  std::vector<ScannedEntry> all;
  Result<EntryScan> scan = view.ScanEntries();
  EXPECT_TRUE(scan.ok()) << (scan.ok() ? "" : scan.error().message);
  if (!scan.ok()) return all;
  // One ScannedEntry is filled again on each call; push_back stores a copy of it, so earlier
  // results are not overwritten.
  ScannedEntry entry;
  for (;;) {
    Result<bool> next = scan->Next(entry);
    EXPECT_TRUE(next.ok()) << (next.ok() ? "" : next.error().message);
    if (!next.ok() || !*next) break;
    all.push_back(entry);
  }
  return all;
}

// Writes two disks in one open, then reads them back through a second open. Each record and entry
// must compare equal to what was written, both through ReadDisk and through the scan.
TEST(CollectionIndexTest, EveryFieldIsReadBackAsWritten) {
  TempFolder home;
  const SampleDisk a = MakeSampleDisk("ALPHA", 1);
  SampleDisk folder = MakeSampleDisk("FOLDER", 2);
  // A folder has no volume, image or hashes: the empty fields come back empty.
  folder.disk.sourceKind = SourceKind::kFolder;
  folder.disk.volume.reset();
  folder.disk.imageSize.reset();
  folder.disk.imageMtimeNs.reset();
  folder.disk.decodedSize.reset();
  folder.disk.image = {};
  folder.disk.decoded = {};
  folder.disk.hashed = false;
  folder.disk.badSectors.clear();
  for (IndexedEntry& e : folder.entries) {
    e.hashes = {};
    e.firstCluster.reset();
    e.runs.clear();
    e.longName.clear();
  }
  // The third entry carries a member record. Clearing its optional CRC and method checks that an
  // empty member field also reads back empty.
  folder.entries[2].member->headerCrc.reset();
  folder.entries[2].member->method.clear();
  {
    // The braces close this index before the read below, so the rows must have reached the file
    // and cannot come from this object's memory.
    CollectionIndex index = OpenIndex(home.path());
    ASSERT_TRUE(index.ReplaceDisk(a.disk, a.entries).ok());
    ASSERT_TRUE(index.ReplaceDisk(folder.disk, folder.entries).ok());
  }
  // Read by another open of the file, as another command would.
  CollectionIndex index = OpenIndex(home.path());
  // The catalog lists the folder first although it was written second. Order 0 is therefore the
  // folder, showing that positions follow the catalog list and not the order of writing.
  Result<IndexView> view = index.View({CatalogEntryOf(folder), CatalogEntryOf(a)});
  ASSERT_TRUE(view.ok());
  for (const auto& [order, sample] : {std::pair<std::size_t, const SampleDisk*>{0, &folder},
                                      std::pair<std::size_t, const SampleDisk*>{1, &a}}) {
    Result<DiskRows> rows = view->ReadDisk(order, true);
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    EXPECT_EQ(rows->state, DiskState::kCurrent);
    EXPECT_EQ(rows->disk, sample->disk);
    EXPECT_EQ(rows->entries, sample->entries);
  }
  // The scan gives the same entries in catalog order, runs included.
  const std::vector<ScannedEntry> scanned = ScanAll(*view);
  // Three entries on each of two current disks give six scanned entries.
  ASSERT_EQ(scanned.size(), 6u);
  // The order is k / 3 and the position is k % 3. For example, k = 4 is order 1 (ALPHA) at
  // position 1, compared with ALPHA's second entry.
  for (std::size_t k = 0; k < 6; ++k) {
    const SampleDisk& sample = k < 3 ? folder : a;
    EXPECT_EQ(scanned[k].order, k / 3);
    EXPECT_EQ(scanned[k].position, k % 3);
    EXPECT_EQ(scanned[k].entry, sample.entries[k % 3]);
  }
  Result<std::vector<DiskRows>> disks = view->ReadDisks();
  ASSERT_TRUE(disks.ok());
  ASSERT_EQ(disks->size(), 2u);
  EXPECT_EQ((*disks)[1].disk, a.disk);
  // ReadDisks gives each disk's record with no entries, even for a current disk.
  EXPECT_TRUE((*disks)[1].entries.empty());
}

// One written disk is asked for under several catalog lists. The result depends on the name first:
// no rows under the name is absent, while rows under the name with another fingerprint is stale.
TEST(CollectionIndexTest, OnlyRowsOfTheCatalogsListAreCurrent) {
  TempFolder home;
  CollectionIndex index = OpenIndex(home.path());
  const SampleDisk a = MakeSampleDisk("ALPHA", 1);
  ASSERT_TRUE(index.ReplaceDisk(a.disk, a.entries).ok());
  std::vector<std::string> names = test::ListNames(a.entries);

  struct Case {
    const char* what;
    CatalogDisk asked;
    DiskState expected;
  };
  std::vector<std::string> renamedFile = names;
  renamedFile[1] = "OTHER.ZIP";
  std::vector<std::string> reordered = {names[1], names[0], names[2]};
  std::vector<std::string> shorter = {names[0], names[1]};
  std::vector<std::string> padded;
  // Pads each name with spaces to twelve characters, as the catalog stores them. For example, a
  // seven-character name gets five spaces. This relies on every sample name being at most twelve
  // characters.
  for (const std::string& n : names) padded.push_back(n + std::string(12 - n.size(), ' '));
  const Case cases[] = {
      {"the list written", {"ALPHA", ListFingerprint("ALPHA", names)}, DiskState::kCurrent},
      // The catalog pads names and the disk name; the padding counts for nothing.
      {"padded names", {"ALPHA", ListFingerprint("ALPHA      ", padded)}, DiskState::kCurrent},
      {"a file renamed", {"ALPHA", ListFingerprint("ALPHA", renamedFile)}, DiskState::kStale},
      {"the list reordered", {"ALPHA", ListFingerprint("ALPHA", reordered)}, DiskState::kStale},
      {"an entry gone", {"ALPHA", ListFingerprint("ALPHA", shorter)}, DiskState::kStale},
      {"a disk of another name with this list",
       {"BETA", ListFingerprint("BETA", names)},
       DiskState::kAbsent},
  };
  // Each case checks the same state three ways: through states(), through ReadDisk and through the
  // number of entries the scan yields.
  for (const Case& c : cases) {
    const std::vector<DiskState> states = StatesOf(index, {c.asked});
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], c.expected) << c.what;
    // A stale disk's record is still read (where it came from), its entries never.
    Result<IndexView> view = index.View({c.asked});
    ASSERT_TRUE(view.ok());
    Result<DiskRows> rows = view->ReadDisk(0);
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows->state, c.expected) << c.what;
    EXPECT_EQ(rows->entries.empty(), c.expected != DiskState::kCurrent) << c.what;
    if (c.expected == DiskState::kStale) {
      EXPECT_EQ(rows->disk.sourcePath, a.disk.sourcePath);
    }
    // The scan yields ALPHA's three entries only when the disk is current. A stale or absent disk
    // contributes none.
    EXPECT_EQ(ScanAll(*view).size(), c.expected == DiskState::kCurrent ? 3u : 0u) << c.what;
  }
}

// Writes three disks in one run while a second open of the same file watches. One Add fails, and
// only the two disks that were added successfully appear after the commit.
TEST(CollectionIndexTest, ARunCommitsAllItsDisksAtOnceAndADiskThatFailsLeavesTheOthers) {
  TempFolder home;
  CollectionIndex index = OpenIndex(home.path());
  // A second CollectionIndex on the same home stands in for another program reading the file.
  CollectionIndex other = OpenIndex(home.path());
  const SampleDisk a = MakeSampleDisk("ALPHA", 1);
  const SampleDisk b = MakeSampleDisk("BETA", 2);
  SampleDisk bad = MakeSampleDisk("BAD", 3);
  // A SHA-1 that is not hex makes this disk's Add fail. The run stays usable for the next Add.
  bad.entries[0].hashes.sha1 = "not hex";
  const std::vector<CatalogDisk> catalog = {CatalogEntryOf(a), CatalogEntryOf(bad),
                                            CatalogEntryOf(b)};
  {
    Result<IndexWriteRun> run = index.BeginRun();
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run->Add(a.disk, a.entries).ok());
    EXPECT_FALSE(run->Add(bad.disk, bad.entries).ok());
    ASSERT_TRUE(run->Add(b.disk, b.entries).ok());
    // Another program sees nothing of the run before its commit.
    EXPECT_EQ(StatesOf(other, catalog),
              (std::vector<DiskState>{DiskState::kAbsent, DiskState::kAbsent, DiskState::kAbsent}));
    ASSERT_TRUE(run->Commit().ok());
  }
  // BAD is absent after the commit because its failed Add left no rows.
  EXPECT_EQ(StatesOf(other, catalog),
            (std::vector<DiskState>{DiskState::kCurrent, DiskState::kAbsent, DiskState::kCurrent}));
  // A run that ends without its commit leaves nothing.
  {
    Result<IndexWriteRun> run = index.BeginRun();
    ASSERT_TRUE(run.ok());
    // The run is dropped at the closing brace without a commit. The delete made through the index
    // while the run is open is undone with it, as the check below shows ALPHA still current.
    ASSERT_TRUE(run->Add(bad.disk, {}).ok());
    EXPECT_TRUE(index.DeleteDisk("ALPHA").ok());
  }
  // BAD's catalog entry uses the fingerprint of an empty list, matching the empty entries added
  // above, so absent here means none of the run's rows were kept.
  EXPECT_EQ(StatesOf(other, {CatalogEntryOf(a), {"BAD", ListFingerprint("BAD", {})}}),
            (std::vector<DiskState>{DiskState::kCurrent, DiskState::kAbsent}));
}

// Writes ALPHA twice. The second reading has one entry fewer and a bad sector, and it must replace
// every row of the first instead of merging with them.
TEST(CollectionIndexTest, ADiskReadAgainReplacesAllItsRows) {
  TempFolder home;
  CollectionIndex index = OpenIndex(home.path());
  const SampleDisk first = MakeSampleDisk("ALPHA", 1);
  SampleDisk again = MakeSampleDisk("ALPHA", 5);
  again.entries.pop_back();
  // Recomputed so the record's fingerprint is that of the two-entry list it now describes; the
  // catalog entry built from it then finds the disk current.
  again.disk.fingerprint = ListFingerprint("ALPHA", test::ListNames(again.entries));
  again.disk.badSectors = {{0, 0, 1, 0}};
  ASSERT_TRUE(index.ReplaceDisk(first.disk, first.entries).ok());
  ASSERT_TRUE(index.ReplaceDisk(again.disk, again.entries).ok());
  Result<IndexView> view = index.View({CatalogEntryOf(again)});
  ASSERT_TRUE(view.ok());
  Result<DiskRows> rows = view->ReadDisk(0, true);
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(rows->disk, again.disk);
  EXPECT_EQ(rows->entries, again.entries);
  // The first reading's list now finds rows under the name with another fingerprint, so it reports
  // stale.
  EXPECT_EQ(StatesOf(index, {CatalogEntryOf(first)}), std::vector<DiskState>{DiskState::kStale});
}

// Deletes one disk and renames two others, then checks the state of each old and new name.
TEST(CollectionIndexTest, DeleteAndRenameTouchOnlyTheirDisk) {
  TempFolder home;
  CollectionIndex index = OpenIndex(home.path());
  const SampleDisk a = MakeSampleDisk("ALPHA", 1);
  const SampleDisk b = MakeSampleDisk("BETA", 2);
  const SampleDisk c = MakeSampleDisk("GAMMA", 3);
  for (const SampleDisk* s : {&a, &b, &c}) ASSERT_TRUE(index.ReplaceDisk(s->disk, s->entries).ok());
  const std::vector<std::string> aNames = test::ListNames(a.entries);
  const std::vector<std::string> cNames = test::ListNames(c.entries);

  ASSERT_TRUE(index.DeleteDisk("BETA").ok());
  // Deleting a name that has no rows still succeeds.
  ASSERT_TRUE(index.DeleteDisk("NONE").ok());
  // Label Disk: ALPHA becomes DELTA, its rows current under the new name.
  ASSERT_TRUE(index
                  .RenameDisk("ALPHA", ListFingerprint("ALPHA", aNames), "DELTA",
                              ListFingerprint("DELTA", aNames))
                  .ok());
  // A rename given another list than the one stored moves the rows but
  // keeps them stale; the name it takes loses its old rows.
  ASSERT_TRUE(index
                  .RenameDisk("GAMMA", ListFingerprint("GAMMA", {"X.TXT"}), "DELTA2",
                              ListFingerprint("DELTA2", cNames))
                  .ok());
  // ALPHA and GAMMA are absent because their rows moved away, and BETA is absent because it was
  // deleted. DELTA is current, while DELTA2 is stale because GAMMA's rename named a list other
  // than the stored one.
  EXPECT_EQ(StatesOf(index, {{"ALPHA", ListFingerprint("ALPHA", aNames)},
                             CatalogEntryOf(b),
                             {"DELTA", ListFingerprint("DELTA", aNames)},
                             {"DELTA2", ListFingerprint("DELTA2", cNames)},
                             CatalogEntryOf(c)}),
            (std::vector<DiskState>{DiskState::kAbsent, DiskState::kAbsent, DiskState::kCurrent,
                                    DiskState::kStale, DiskState::kAbsent}));
  // The moved rows keep every entry, and the record carries the new name.
  Result<IndexView> view = index.View({{"DELTA", ListFingerprint("DELTA", aNames)}});
  ASSERT_TRUE(view.ok());
  Result<DiskRows> rows = view->ReadDisk(0, true);
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(rows->entries, a.entries);
  EXPECT_EQ(rows->disk.name, "DELTA");

  // Renamed onto a disk that has rows: those go, the renamed disk's stay.
  ASSERT_TRUE(index.ReplaceDisk(b.disk, b.entries).ok());
  // BETA is written again first, so this rename lands on a name that already has rows. BETA then
  // answers current for ALPHA's list and stale for its own former list.
  ASSERT_TRUE(index
                  .RenameDisk("DELTA", ListFingerprint("DELTA", aNames), "BETA",
                              ListFingerprint("BETA", aNames))
                  .ok());
  EXPECT_EQ(StatesOf(index, {{"BETA", ListFingerprint("BETA", aNames)}, CatalogEntryOf(b)}),
            (std::vector<DiskState>{DiskState::kCurrent, DiskState::kStale}));
}

// A disk as add --no-hash leaves it: no digest of the image or its files.
SampleDisk UnhashedDisk() {
  // Keeps imageSize and the file records, which the hash updates below are compared against.
  SampleDisk a = MakeSampleDisk("ALPHA", 1);
  a.disk.hashed = false;
  a.disk.image = {};
  a.disk.decoded = {};
  a.disk.decodedSize.reset();
  for (IndexedEntry& e : a.entries) e.hashes = {};
  return a;
}

// What a re-read of a with its hashes taken gives: its two files as they
// are, with digests.
HashUpdate HashesOfUnchanged(const SampleDisk& a) {
  // Covers positions 0 and 1 only. The third entry, a member, gets no file digest. The image takes
  // sample hashes 7 and the two files take 8 and 9.
  HashUpdate update;
  update.name = a.disk.name;
  update.fingerprint = a.disk.fingerprint;
  update.imageSize = a.disk.imageSize;
  update.image = test::SampleHashes(7);
  for (std::size_t k = 0; k < 2; ++k) {
    IndexedEntry file = a.entries[k];
    file.hashes = test::SampleHashes(8 + static_cast<unsigned>(k));
    update.files.push_back({k, file});
  }
  return update;
}

// UpdateHashes names the disk it checks: kStale when the fingerprint differs, kAbsent when the
// name has no rows, and kWritten when the rows match.
TEST(CollectionIndexTest, HashesGoOnlyIntoACurrentDisk) {
  TempFolder home;
  CollectionIndex index = OpenIndex(home.path());
  const SampleDisk a = UnhashedDisk();
  ASSERT_TRUE(index.ReplaceDisk(a.disk, a.entries).ok());

  HashUpdate update = HashesOfUnchanged(a);
  update.fingerprint = ListFingerprint("ALPHA", {"OTHER.TXT"});
  // ValueOr(kWritten) turns an error into a value this expectation rejects, so a failure cannot
  // pass as stale.
  EXPECT_EQ(index.UpdateHashes(update).ValueOr(HashWrite::kWritten), HashWrite::kStale);
  update.name = "NONE";
  EXPECT_EQ(index.UpdateHashes(update).ValueOr(HashWrite::kWritten), HashWrite::kAbsent);

  update = HashesOfUnchanged(a);
  update.files[0].file.onBadSector = true;
  update.decodedSize = 1474560;
  update.decoded = test::SampleHashes(9);
  update.badSectors = std::vector<BadSector>{{79, 1, 18, 1474048}};
  Result<HashWrite> done = index.UpdateHashes(update);
  ASSERT_TRUE(done.ok()) << done.error().message;
  EXPECT_EQ(*done, HashWrite::kWritten);
  HashUpdate beyond = update;
  // Position 3 lies past the three-entry list, so the whole update is refused as an error rather
  // than answered with a state.
  beyond.files = {{3, a.entries[0]}};
  EXPECT_FALSE(index.UpdateHashes(beyond).ok()) << "an entry beyond the list";

  Result<IndexView> view = index.View({CatalogEntryOf(a)});
  ASSERT_TRUE(view.ok());
  Result<DiskRows> rows = view->ReadDisk(0);
  ASSERT_TRUE(rows.ok());
  EXPECT_TRUE(rows->disk.hashed);
  EXPECT_EQ(rows->disk.image, test::SampleHashes(7));
  EXPECT_EQ(rows->disk.decoded, test::SampleHashes(9));
  EXPECT_EQ(rows->disk.decodedSize, 1474560);
  EXPECT_EQ(rows->disk.badSectors, update.badSectors);
  EXPECT_EQ(rows->entries[0].hashes, test::SampleHashes(8));
  EXPECT_TRUE(rows->entries[0].onBadSector);
  EXPECT_EQ(rows->entries[1].hashes, test::SampleHashes(9));
  // The update named positions 0 and 1 only, so the member at position 2 keeps empty hashes.
  EXPECT_EQ(rows->entries[2].hashes, Hashes{}) << "a member has none";
  EXPECT_EQ(rows->entries[1].path, a.entries[1].path);
}

// Digests go only into rows that still describe the file read, and never
// over other digests: a diskette changed since it was read is left alone.
TEST(CollectionIndexTest, HashesOfAChangedDisketteAreNotWritten) {
  // Each case starts from a fresh home and changes one field of an otherwise matching update. The
  // update must be answered kChanged, and the stored rows must be exactly as before.
  struct Case {
    const char* what;
    bool hashedBefore;  // the rows hold digests already (a second hash run)
    std::function<void(HashUpdate&)> change;
  };
  const std::vector<Case> cases = {
      {"another size", false, [](HashUpdate& u) { u.files[1].file.size += 1; }},
      {"another date", false, [](HashUpdate& u) { u.files[0].file.dosDate ^= 1; }},
      {"another time", false, [](HashUpdate& u) { u.files[0].file.dosTime ^= 1; }},
      {"another first cluster", false, [](HashUpdate& u) { u.files[1].file.firstCluster = 99; }},
      {"another path", false, [](HashUpdate& u) { u.files[0].file.path = "\\OTHER.TXT"; }},
      {"the image grown", false, [](HashUpdate& u) { *u.imageSize += 512; }},
      {"another digest", true,
       [](HashUpdate& u) { u.files[1].file.hashes = test::SampleHashes(50); }},
      {"a digest lost", true, [](HashUpdate& u) { u.files[0].file.hashes = {}; }},
      {"another image digest", true, [](HashUpdate& u) { u.image = test::SampleHashes(51); }},
  };
  for (const Case& c : cases) {
    TempFolder home;
    CollectionIndex index = OpenIndex(home.path());
    SampleDisk a = UnhashedDisk();
    ASSERT_TRUE(index.ReplaceDisk(a.disk, a.entries).ok()) << c.what;
    if (c.hashedBefore) {
      // For the cases that set hashedBefore, the first update stores digests, so the changed
      // update below would overwrite existing ones.
      ASSERT_EQ(index.UpdateHashes(HashesOfUnchanged(a)).ValueOr(HashWrite::kChanged),
                HashWrite::kWritten)
          << c.what;
    }
    Result<IndexView> before = index.View({CatalogEntryOf(a)});
    ASSERT_TRUE(before.ok());
    // ValueOr(DiskRows{}) leaves an empty value on a failed read, which then fails the comparison
    // below instead of stopping the loop.
    const DiskRows stored = before->ReadDisk(0, true).ValueOr(DiskRows{});

    HashUpdate update = HashesOfUnchanged(a);
    c.change(update);
    EXPECT_EQ(index.UpdateHashes(update).ValueOr(HashWrite::kWritten), HashWrite::kChanged)
        << c.what;
    Result<IndexView> after = index.View({CatalogEntryOf(a)});
    ASSERT_TRUE(after.ok());
    const DiskRows now = after->ReadDisk(0, true).ValueOr(DiskRows{});
    EXPECT_EQ(now.disk, stored.disk) << c.what;
    EXPECT_EQ(now.entries, stored.entries) << c.what;
  }
}

// Copies disks from one index file into another, each given as its name, the fingerprint expected
// for its rows and the key to store them under. A row is current in the new file only when that
// fingerprint matched the stored one.
TEST(CollectionIndexTest, KeptDisksAreCarriedIntoANewIndexUnderTheirNewKeys) {
  TempFolder home;
  CollectionIndex old = OpenIndex(home.path(), "OLD.QX7");
  const SampleDisk a = MakeSampleDisk("ALPHA", 1);
  const SampleDisk b = MakeSampleDisk("BETA", 2);
  SampleDisk staleOne = MakeSampleDisk("GAMMA", 3);
  staleOne.disk.fingerprint = ListFingerprint("GAMMA", {"GONE.TXT"});
  for (const SampleDisk* s : {&a, &b, static_cast<const SampleDisk*>(&staleOne)})
    ASSERT_TRUE(old.ReplaceDisk(s->disk, s->entries).ok());

  CollectionIndex fresh = OpenIndex(home.path(), "NEW.QX7");
  // The index is named after the catalog with QX7 replaced by QXI.
  EXPECT_EQ(fresh.fileName(), "NEW.QXI");
  // The new catalog holds ALPHA's list at another place: its rows follow it.
  // GAMMA's rows described another list: they stay stale, also should the
  // new catalog come to hold a list of the key they carried.
  const Fingerprint alphaMoved = ListKey(a.disk.fingerprint, 4321, 12);
  const Fingerprint gammaNow = ListKey(staleOne.disk.fingerprint, 99, 1);
  ASSERT_TRUE(old.CarryDisksInto(fresh, {{"ALPHA", a.disk.fingerprint, alphaMoved},
                                         {"GAMMA", ListFingerprint("GAMMA", {"NOW.TXT"}), gammaNow},
                                         {"MISSING", Fingerprint{5}, Fingerprint{6}}})
                  .ok());
  // BETA was not named in the carry, so the new file has no rows for it. MISSING had no rows to
  // carry.
  EXPECT_EQ(StatesOf(fresh, {{"ALPHA", alphaMoved}, CatalogEntryOf(b), {"GAMMA", gammaNow}}),
            (std::vector<DiskState>{DiskState::kCurrent, DiskState::kAbsent, DiskState::kStale}));
  // Asked under their old fingerprints, both disks are stale, because their rows now sit under the
  // new keys.
  EXPECT_EQ(StatesOf(fresh, {CatalogEntryOf(a), CatalogEntryOf(staleOne)}),
            (std::vector<DiskState>{DiskState::kStale, DiskState::kStale}));
  Result<IndexView> view = fresh.View({{"ALPHA", alphaMoved}});
  ASSERT_TRUE(view.ok());
  Result<DiskRows> rows = view->ReadDisk(0, true);
  ASSERT_TRUE(rows.ok());
  // The carried record differs from the written one only in its fingerprint, which becomes the new
  // key.
  IndexedDisk moved = a.disk;
  moved.fingerprint = alphaMoved;
  EXPECT_EQ(rows->disk, moved);
  EXPECT_EQ(rows->entries, a.entries);
}

TEST(CollectionIndexTest, TheIndexIsNamedAfterItsCatalogInTheHome) {
  TempFolder home;
  {
    CollectionIndex index = OpenIndex(home.path(), "SAMPLE.QX7");
    EXPECT_EQ(index.fileName(), "SAMPLE.QXI");
    EXPECT_EQ(index.path(), home / "SAMPLE.QXI");
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(home / "SAMPLE.QXI"));
  // Found whatever the case of its name, as the catalog is.
  std::filesystem::rename(home / "SAMPLE.QXI", home / "sample.qxi");
  CollectionIndex index = OpenIndex(home.path(), "SAMPLE.QX7");
  EXPECT_EQ(index.path(), home / "sample.qxi");
  // Names that reach outside the home, have no stem, or have the long stem shown are each refused
  // by Open.
  for (const char* name : {"../UP.QX7", "A/B.QX7", ".QX7", "TOOLONGNAME.QX7"}) {
    Result<CollectionIndex::Opened> refused = CollectionIndex::Open(home.path(), name);
    EXPECT_FALSE(refused.ok()) << name;
  }
}

// A second View on the same index ends the first, whose reads then fail, even though both were
// asked for an empty catalog.
TEST(CollectionIndexTest, AViewEndsWhenAnotherIsMade) {
  TempFolder home;
  CollectionIndex index = OpenIndex(home.path());
  Result<IndexView> first = index.View({});
  ASSERT_TRUE(first.ok());
  Result<IndexView> second = index.View({});
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(first->ReadDisks().ok());
  EXPECT_TRUE(second->ReadDisks().ok());
}

}  // namespace
}  // namespace qb
