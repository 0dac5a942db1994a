// repair as a process: a sound catalog is copied as Compress writes it; a
// catalog cut short or with overlapping records gives a new, whole catalog
// with everything that could be read; the damaged file is never written
// and no existing file is replaced.
#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/rebuild_catalog.h"
#include "shell/shell_test_support.h"
#include "support/catalog_checker.h"

namespace qb::shelltest {
namespace {

using test::CheckCatalogBytes;
using test::CheckedDisk;
using test::CheckedFile;

class ShellRepairTest : public ShellTest {
 protected:
  // ALPHA: 3 entries, the second with a comment; BETA: 4 entries, written
  // after it, so BETA's list ends the file.
  void MakeCatalog() {
    ASSERT_TRUE(CreateCatalog(home, "EMPTY.QX7", 5).ok());
    Catalog catalog;
    ASSERT_TRUE(catalog.Load(home, "EMPTY.QX7").ok());
    std::int32_t alpha = 0;
    std::int32_t beta = 0;
    ASSERT_TRUE(
        catalog
            .AppendFileList(
                {{"A1.TXT", std::nullopt}, {"A2.TXT", "second"}, {"A3.TXT", std::nullopt}}, alpha)
            .ok());
    ASSERT_TRUE(catalog.AppendFileEntries({"B1.TXT", "B2.TXT", "B3.TXT", "B4.TXT"}, beta).ok());
    ASSERT_TRUE(
        catalog.WriteDiskSlot(catalog.SlotPosition(1), FixedText("ALPHA", 11), alpha, 3, 700).ok());
    ASSERT_TRUE(
        catalog.WriteDiskSlot(catalog.SlotPosition(2), FixedText("BETA", 11), beta, 4, 12).ok());
    alphaList = alpha;
  }
  std::string Path(const std::string& name) const { return home + "/" + name; }

  std::int32_t alphaList = 0;
};

CheckedFile Entry(const std::string& name, std::optional<std::string> comment = std::nullopt) {
  return {FixedText(name, 12), std::move(comment)};
}

TEST_F(ShellRepairTest, ASoundCatalogIsCopiedAsCompressWritesIt) {
  MakeCatalog();
  const std::string before = ReadWhole(Path("EMPTY.QX7"));
  const auto run = Quill({"repair", "fixed"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "ALPHA: kept 3 file(s)\nBETA: kept 4 file(s)\nwritten to FIXED.QX7\n");
  EXPECT_EQ(ReadWhole(Path("EMPTY.QX7")), before);
  // Compress of a copy writes the same bytes.
  std::filesystem::copy_file(Path("EMPTY.QX7"), Path("COPY.QX7"));
  Catalog copy;
  ASSERT_TRUE(copy.Load(home, "COPY.QX7").ok());
  ASSERT_TRUE(RebuildCatalog(copy, copy.capacity()).ok());
  copy.Close();
  EXPECT_EQ(ReadWhole(Path("FIXED.QX7")), ReadWhole(Path("COPY.QX7")));
  // Never over a file that is there, in any case of its name.
  const std::string fixed = ReadWhole(Path("FIXED.QX7"));
  const auto again = Quill({"repair", "Fixed.qx7"});
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.errors, "quillbox repair: Database FIXED.QX7 already exists; not replaced.\n");
  EXPECT_EQ(ReadWhole(Path("FIXED.QX7")), fixed);
}

TEST_F(ShellRepairTest, ACatalogCutShortKeepsEveryWholeDiskAndEntry) {
  MakeCatalog();
  struct Case {
    std::int64_t cut;  // bytes taken off the end
    std::vector<CheckedDisk> kept;
    std::string output;
    std::string lost;  // the summary line
  };
  const std::vector<CheckedFile> alphaFiles = {Entry("A1.TXT"), Entry("A2.TXT", "second"),
                                               Entry("A3.TXT")};
  const std::vector<Case> cases = {
      {20,
       {{FixedText("ALPHA", 11), 700, alphaFiles},
        {FixedText("BETA", 11), 12, {Entry("B1.TXT"), Entry("B2.TXT")}}},
       "ALPHA: kept 3 file(s)\nBETA: kept 2 file(s), lost 2 (the list is cut)\n",
       "lost 2 file(s)\n"},
      // Nothing is left of BETA's list: the disk stays, without files.
      {64,
       {{FixedText("ALPHA", 11), 700, alphaFiles}, {FixedText("BETA", 11), 12, {}}},
       "ALPHA: kept 3 file(s)\nBETA: kept 0 file(s), lost 4 (the list is cut)\n",
       "lost 4 file(s)\n"},
      // BETA's list would start past the end, and ALPHA's comment is cut.
      {70,
       {{FixedText("ALPHA", 11), 700, {Entry("A1.TXT"), Entry("A2.TXT"), Entry("A3.TXT")}}},
       "ALPHA: kept 3 file(s), lost 1 comment(s)\ndisk BETA lost: its list lies outside the "
       "file\n",
       "lost 1 disk(s), 1 comment(s)\n"},
  };
  const std::string whole = ReadWhole(Path("EMPTY.QX7"));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.cut);
    const std::string name = "CUT" + std::to_string(i) + ".QX7";
    temp.Write("home/" + name, whole.substr(0, whole.size() - static_cast<std::size_t>(c.cut)));
    const std::string damaged = ReadWhole(Path(name));
    const auto run = Quill({"repair", "--catalog", name, "NEW" + std::to_string(i)});
    // Something was lost: the summary says what, and the status is 1.
    ASSERT_EQ(run.status, 1) << run.errors;
    EXPECT_EQ(run.output, c.output + c.lost + "written to NEW" + std::to_string(i) + ".QX7\n");
    const auto check = CheckCatalogBytes(ReadWhole(Path("NEW" + std::to_string(i) + ".QX7")));
    ASSERT_TRUE(check.ok()) << check.problem;
    EXPECT_EQ(check.disks, c.kept);
    EXPECT_EQ(ReadWhole(Path(name)), damaged);
  }
}

TEST_F(ShellRepairTest, OverlappingRecordsAreEachCopiedWhole) {
  MakeCatalog();
  {
    // GAMMA's list is the last two entries of ALPHA's; BETA's comment
    // pointer leads past the end of the file.
    Catalog catalog;
    ASSERT_TRUE(catalog.Load(home, "EMPTY.QX7").ok());
    ASSERT_TRUE(
        catalog.WriteDiskSlot(catalog.SlotPosition(3), FixedText("GAMMA", 11), alphaList + 16, 2, 5)
            .ok());
  }
  std::string bytes = ReadWhole(Path("EMPTY.QX7"));
  const std::size_t betaFirst = bytes.size() - 64;
  PutInt32(bytes.data() + betaFirst + 12, static_cast<std::int32_t>(bytes.size() + 100));
  temp.Write("home/EMPTY.QX7", bytes);
  const auto run = Quill({"repair", "NEW"});
  ASSERT_EQ(run.status, 1) << run.errors;
  EXPECT_EQ(run.output,
            "ALPHA: kept 3 file(s)\nBETA: kept 4 file(s), lost 1 comment(s)\nGAMMA: kept 2 "
            "file(s)\nlost 1 comment(s)\nwritten to NEW.QX7\n");
  const auto check = CheckCatalogBytes(ReadWhole(Path("NEW.QX7")));
  ASSERT_TRUE(check.ok()) << check.problem;
  ASSERT_EQ(check.disks.size(), 3u);
  EXPECT_EQ(check.disks[2].files,
            (std::vector<CheckedFile>{Entry("A2.TXT", "second"), Entry("A3.TXT")}));
  EXPECT_EQ(check.disks[1].files.size(), 4u);
  EXPECT_EQ(ReadWhole(Path("EMPTY.QX7")), bytes);
}

TEST_F(ShellRepairTest, AnEmptyDiskPastTheCutIsKeptAndOnlyALossIsStatusOne) {
  MakeCatalog();
  {
    // EMPTY, without files, in slot 3; GAMMA's list is the last two
    // entries of ALPHA's, which makes the catalog damaged but loses nothing.
    Catalog catalog;
    ASSERT_TRUE(catalog.Load(home, "EMPTY.QX7").ok());
    std::int32_t end = 0;
    ASSERT_TRUE(catalog.AppendFileList({}, end).ok());
    ASSERT_TRUE(
        catalog.WriteDiskSlot(catalog.SlotPosition(3), FixedText("EMPTY", 11), end, 0, 360).ok());
    ASSERT_TRUE(
        catalog.WriteDiskSlot(catalog.SlotPosition(4), FixedText("GAMMA", 11), alphaList + 16, 2, 5)
            .ok());
  }
  const std::string whole = ReadWhole(Path("EMPTY.QX7"));
  struct Case {
    const char* name;
    std::int64_t cut;  // bytes taken off the end
    int status;
    std::string output;
  };
  const Case cases[] = {
      {"nothing lost", 0, 0,
       "ALPHA: kept 3 file(s)\nBETA: kept 4 file(s)\nEMPTY: kept 0 file(s)\nGAMMA: kept 2 "
       "file(s)\n"},
      {"a cut into BETA's list", 20, 1,
       "ALPHA: kept 3 file(s)\nBETA: kept 2 file(s), lost 2 (the list is cut)\nEMPTY: kept 0 "
       "file(s)\nGAMMA: kept 2 file(s)\nlost 2 file(s)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "CUT" + std::to_string(c.cut) + ".QX7";
    const std::string target = "NEW" + std::to_string(c.cut);
    // EMPTY's list position lies past the end of what is left, as when the
    // file was cut after bytes written behind it.
    std::string bytes = whole.substr(0, whole.size() - static_cast<std::size_t>(c.cut));
    PutInt32(bytes.data() + kCatalogHeaderSize + 2 * kDiskSlotSize + kDiskNameSize,
             static_cast<std::int32_t>(whole.size() + 40));
    temp.Write("home/" + name, bytes);
    const auto run = Quill({"repair", "--catalog", name, target});
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_EQ(run.output, c.output + "written to " + target + ".QX7\n");
    const auto check = CheckCatalogBytes(ReadWhole(Path(target + ".QX7")));
    ASSERT_TRUE(check.ok()) << check.problem;
    ASSERT_EQ(check.disks.size(), 4u);
    EXPECT_EQ(check.disks[2], (CheckedDisk{FixedText("EMPTY", 11), 360, {}}));
  }
}

}  // namespace
}  // namespace qb::shelltest
