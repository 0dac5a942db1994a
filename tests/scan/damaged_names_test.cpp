// FAT diskettes whose directories hold names no DOS could have written (the
// name bytes patched into images the FAT tools made): Add/Update leaves
// those entries out, ends, catalogues the rest and says where it could not
// read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_session.h"
#include "support/watchdog.h"

namespace qb::test {
namespace {

using Names = std::vector<std::string>;

// A stored 8.3 name: eight name bytes, three extension bytes.
std::string Stored(const std::string& name, const std::string& ext = "") {
  return (name + std::string(8, ' ')).substr(0, 8) + (ext + std::string(3, ' ')).substr(0, 3);
}

class DamagedNamesTest : public DiskSessionTest {
 protected:
  // Gives the entry stored as `from` in the image the stored name `to`.
  void Rename(const std::string& image, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), 11u);
    ASSERT_EQ(to.size(), 11u);
    const std::string bytes = ReadAll(image);
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ASSERT_EQ(bytes.find(from, at + 1), std::string::npos) << from << " is stored twice";
    fattest::Patch(image, static_cast<long>(at), to);
  }
};

// Folders named "\", "\\" and "\\\" in the root: each would name the root
// again, so a walk that trusts them goes round without end, or counts the
// root's files again and again until the diskette seems to hold more than
// a slot can count.
TEST_F(DamagedNamesTest, FoldersNamedWithBackslashesAreLeftOut) {
  struct Case {
    const char* what;
    DiskContents disk;
    Names listed;
  };
  const Case cases[] = {
      {"only the folders",
       {"SLASHES", {{"DIR1/X.TXT", "x"}, {"DIR2/Y.TXT", "y"}, {"DIR3/Z.TXT", "z"}}},
       {}},
      {"and a file in the root",
       {"SLASHES", {{"R.TXT", "r"}, {"DIR1/X.TXT", "x"}, {"DIR2/Y.TXT", "y"}, {"DIR3/Z.TXT", "z"}}},
       {"R.TXT"}},
      {"and a sound folder",
       {"SLASHES",
        {{"R.TXT", "r"},
         {"DIR1/X.TXT", "x"},
         {"DIR2/Y.TXT", "y"},
         {"DIR3/Z.TXT", "z"},
         {"SUB/C.TXT", "c"}}},
       {"R.TXT", "C.TXT"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseNewCatalog("CASE" + std::to_string(++n) + ".QX7", 10);
    const std::string image = MakeDisk(DriveKind::kFat, "slashes.img", c.disk);
    Rename(image, Stored("DIR1"), Stored("\\"));
    Rename(image, Stored("DIR2"), Stored("\\\\"));
    Rename(image, Stored("DIR3"), Stored("\\\\\\"));
    const int bells = term.bells();
    {
      Watchdog watchdog(30);
      Command("\r\x1b");
    }
    EXPECT_EQ(ListOf("SLASHES"), c.listed);
    EXPECT_EQ(term.bells(), bells + 1);
    EXPECT_EQ(MessageBoxText(), "Disk SLASHES added to database; could not read A:\\.");
  }
}

// Every byte DOS never allows in a name, each in a file of SUB: those files
// are left out; names DOS does allow, however odd, are catalogued.
TEST_F(DamagedNamesTest, EveryByteDosNeverAllowsMakesTheEntryDamage) {
  const std::string forbidden =
      std::string("\"*+,./:;<=>?[\\]|", 16) + std::string("\x00\x01\x09\x1f", 4);
  DiskContents disk{"BYTES", {{"R.TXT", "r"}, {"SUB/OK.TXT", "ok"}}};
  for (std::size_t k = 0; k < forbidden.size(); ++k) {
    disk.files.push_back({"SUB/BAD" + std::to_string(k + 10) + ".TXT", "bad"});
  }
  // Allowed: a blank inside, code-page letters, the odd punctuation DOS takes.
  disk.files.push_back({"SUB/ODD1.TXT", "odd"});
  disk.files.push_back({"SUB/ODD2.TXT", "odd"});
  disk.files.push_back({"SUB/ODD3.TXT", "odd"});
  // A name that starts with a blank; files named as a folder's own entries.
  disk.files.push_back({"SUB/LEAD.TXT", "lead"});
  disk.files.push_back({"SUB/DOT.TXT", "dot"});
  disk.files.push_back({"SUB/DOTS.TXT", "dots"});
  const std::string image = MakeDisk(DriveKind::kFat, "bytes.img", disk);
  for (std::size_t k = 0; k < forbidden.size(); ++k) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(forbidden[k])));
    // Inside the name part, and as the extension's last byte.
    const std::string name = k % 2 == 0 ? "BA" + std::string(1, forbidden[k]) + "D" : "BAD";
    const std::string ext = k % 2 == 0 ? "TXT" : "TX" + std::string(1, forbidden[k]);
    Rename(image, Stored("BAD" + std::to_string(k + 10), "TXT"),
           Stored(name + std::to_string(k + 10), ext));
  }
  Rename(image, Stored("ODD1", "TXT"), Stored("OD D1", "TXT"));
  Rename(image, Stored("ODD2", "TXT"), Stored("CAF\x90", "TXT"));
  Rename(image, Stored("ODD3", "TXT"), Stored("!#$%&'()", "-@^"));
  Rename(image, Stored("LEAD", "TXT"), Stored(" LEAD", "TXT"));
  Rename(image, Stored("DOT", "TXT"), Stored("."));
  Rename(image, Stored("DOTS", "TXT"), Stored(".."));
  {
    Watchdog watchdog(30);
    Command("\r\x1b");
  }
  EXPECT_EQ(ListOf("BYTES"),
            (Names{"R.TXT", "!#$%&'().-@^", "CAF\x90.TXT", "OD D1.TXT", "OK.TXT"}));
  EXPECT_EQ(MessageBoxText(), "Disk BYTES added to database; could not read A:\\SUB\\.");
}

}  // namespace
}  // namespace qb::test
