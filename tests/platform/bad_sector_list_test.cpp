// The list of bad sectors a volume keeps, the filler test and the scan of
// a whole image fed in pieces, and the addresses a geometry gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bad_sectors.h"
#include "platform/volume_sectors.h"

namespace qb {
namespace {

std::string Filler(std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += kBadSectorFiller;
  return out.substr(0, bytes);
}

std::vector<std::uint64_t> Offsets(const BadSectorList& list) {
  std::vector<std::uint64_t> out;
  for (const FoundBadSector& s : list.Sectors({})) out.push_back(s.offset);
  return out;
}

TEST(BadSectorListTest, KeepsEachSectorOnceInOrderWithItsFirstCause) {
  BadSectorList list(512);
  EXPECT_TRUE(list.Add(5000, BadSectorCause::kReadFailure));  // inside sector 9
  EXPECT_TRUE(list.Add(512, BadSectorCause::kFiller));
  EXPECT_TRUE(list.Add(4608, BadSectorCause::kFiller));  // sector 9 again
  EXPECT_TRUE(list.Add(0, BadSectorCause::kDataError));
  EXPECT_EQ(Offsets(list), (std::vector<std::uint64_t>{0, 512, 4608}));
  BadSectorCause cause{};
  ASSERT_TRUE(list.Find(4700, cause));
  EXPECT_EQ(cause, BadSectorCause::kReadFailure);
  EXPECT_FALSE(list.Find(1024, cause));
  EXPECT_TRUE(list.complete());
}

TEST(BadSectorListTest, TouchesTellsOverlapToTheByteAndFailingSectorsApart) {
  BadSectorList list(512);
  ASSERT_TRUE(list.Add(1024, BadSectorCause::kDataError));
  ASSERT_TRUE(list.Add(4096, BadSectorCause::kMissing));
  struct Case {
    std::uint64_t offset, length;
    bool touches, failing;
  };
  for (const Case& c : std::vector<Case>{
           {0, 1024, false, false},     // ends where the bad sector starts
           {0, 1025, true, false},      // its first byte
           {1535, 1, true, false},      // its last byte
           {1536, 2560, false, false},  // between the two
           {1000, 4000, true, true},    // both: the missing one fails reads
           {1024, 512, true, false},    // the data error alone reads
           {4607, 10, true, true},
           {9000, 0, false, false},
       }) {
    EXPECT_EQ(list.Touches(c.offset, c.length), c.touches) << c.offset << "+" << c.length;
    EXPECT_EQ(list.Touches(c.offset, c.length, true), c.failing) << c.offset << "+" << c.length;
  }
  const std::vector<ImageRun> clean{{0, 0, 1024}, {1024, 2048, 100}};
  const std::vector<ImageRun> onBad{{0, 0, 1024}, {1024, 4000, 200}};
  EXPECT_FALSE(TouchesBadSector(clean, list));
  EXPECT_TRUE(TouchesBadSector(onBad, list));
}

TEST(BadSectorListTest, AFullListKeepsTheLowestSectorsAndCountsTheRest) {
  BadSectorList list(512);
  for (std::uint64_t s = 1; s <= BadSectorList::kMostKept; ++s) {
    ASSERT_TRUE(list.Add(s * 512, BadSectorCause::kReadFailure));
  }
  EXPECT_FALSE(list.Add((BadSectorList::kMostKept + 5) * 512, BadSectorCause::kReadFailure));
  EXPECT_TRUE(list.Add(512, BadSectorCause::kFiller));  // known: nothing to drop
  EXPECT_FALSE(list.Add(0, BadSectorCause::kFiller));   // lower: the highest goes
  EXPECT_EQ(list.size(), BadSectorList::kMostKept);
  EXPECT_EQ(list.dropped(), 2u);
  EXPECT_FALSE(list.complete());
  const std::vector<std::uint64_t> kept = Offsets(list);
  EXPECT_EQ(kept.front(), 0u);
  EXPECT_EQ(kept.back(), (BadSectorList::kMostKept - 1) * 512);
}

TEST(BadSectorFillerTest, OnlyTheFillerOverTheWholeSectorCounts) {
  const std::string filler = Filler(512);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(filler.data());
  EXPECT_TRUE(IsBadSectorFiller(bytes, 512));
  EXPECT_TRUE(IsBadSectorFiller(bytes, 16));
  EXPECT_FALSE(IsBadSectorFiller(bytes, 0));
  EXPECT_FALSE(IsBadSectorFiller(bytes, 24));  // not whole pieces
  for (const std::size_t at :
       {std::size_t{0}, std::size_t{15}, std::size_t{300}, std::size_t{511}}) {
    std::string spoilt = filler;
    spoilt[at] = 'x';
    EXPECT_FALSE(IsBadSectorFiller(reinterpret_cast<const std::uint8_t*>(spoilt.data()), 512))
        << at;
  }
  // The text once, as a file about bad sectors might hold it, is no filler.
  std::string once = std::string(kBadSectorFiller) + std::string(496, ' ');
  EXPECT_FALSE(IsBadSectorFiller(reinterpret_cast<const std::uint8_t*>(once.data()), 512));
}

TEST(BadSectorFillerTest, AScanFedInAnyPiecesFindsWholeFillerSectorsOnly) {
  // Sectors: 0 data, 1 filler, 2 data, 3 filler, 4 half filler; then a
  // filler sector cut short by the end of the image.
  std::string image = std::string(512, 'a') + Filler(512) + std::string(512, 'b') + Filler(512) +
                      Filler(256) + std::string(256, 'c') + Filler(300);
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{7}, std::size_t{512}, std::size_t{700}, image.size()}) {
    BadSectorList found(512);
    FillerScan scan(found);
    for (std::size_t at = 0; at < image.size(); at += piece) {
      scan.Update(image.data() + at, std::min(piece, image.size() - at));
    }
    EXPECT_EQ(Offsets(found), (std::vector<std::uint64_t>{512, 1536})) << piece;
  }
  // A scan that starts inside a sector skips it.
  BadSectorList found(512);
  FillerScan scan(found, 256);
  scan.Update(image.data() + 256, image.size() - 256);
  EXPECT_EQ(Offsets(found), (std::vector<std::uint64_t>{512, 1536}));
}

TEST(SectorLayoutTest, AddressesFollowTracksThenHeadsThenCylinders) {
  const SectorLayout diskette{512, 18, 2, 1};  // 1.44M
  struct Case {
    std::uint64_t offset;
    SectorAddress address;
  };
  for (const Case& c : std::vector<Case>{
           {0, {0, 0, 1}},
           {17 * 512, {0, 0, 18}},
           {18 * 512, {0, 1, 1}},
           {36 * 512 + 100, {1, 0, 1}},
           {2879ull * 512, {79, 1, 18}},
       }) {
    EXPECT_EQ(diskette.AddressOf(c.offset), c.address) << c.offset;
  }
  // Sectors numbered from 0 on their tracks, and no geometry at all.
  EXPECT_EQ((SectorLayout{1024, 5, 2, 0}.AddressOf(7 * 1024)), (SectorAddress{0, 1, 2}));
  EXPECT_EQ(SectorLayout{}.AddressOf(5 * 512), (SectorAddress{0, 0, 6}));
}

}  // namespace
}  // namespace qb
