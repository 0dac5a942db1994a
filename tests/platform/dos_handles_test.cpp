/*
 * Exercises DosServices file handles over a temporary folder mapped as drive A. The tests cover
 * opening by drive or host path in any case or slash style, reading and seeking with positions
 * counted from 1, sizing, existence checks, and handles that outlive a remapped drive.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/dos_services.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

std::string Bytes(int count) {
  // Each byte is i*7+1 taken mod 256, and since 7 is odd the first 100 bytes all differ, so a read
  // from the wrong offset shows.
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += static_cast<char>(i * 7 + 1);
  return bytes;
}

class DosHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The files are stored in mixed case while the tests open upper-case names, so lookups must
    // ignore case.
    folder.Write("Disk/Util/Data.bin", Bytes(100));
    folder.Write("Disk/readme.txt", "hello");
    dos.MapDrive('A', folder / "Disk");
  }
  TempFolder folder;
  DosServices dos;
};

TEST_F(DosHandleTest, ShortReadSeekAndTell) {
  int handle = 0;
  ASSERT_EQ(dos.OpenHandle("A:\\UTIL\\DATA.BIN", 0, 2, handle), 0);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(dos.TellHandle(handle), 1);

  std::string buffer(128, ' ');
  int count = 7, status = 7;
  // A read past the end fills only the bytes the file has and leaves the rest of the buffer as it
  // was. It reports the short read with status -1.
  dos.ReadHandle(handle, buffer, count, status);
  EXPECT_EQ(count, 100);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(buffer.substr(0, 100), Bytes(100));
  EXPECT_EQ(buffer.substr(100), std::string(28, ' '));
  EXPECT_EQ(dos.TellHandle(handle), 101);

  dos.ReadHandle(handle, buffer, count, status);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(status, -1);

  // Position 51 is byte offset 50. A full 10-byte read from there leaves the position at 61 with
  // status 0.
  dos.SeekHandle(handle, 51);  // position 1 is the first byte
  std::string ten(10, ' ');
  dos.ReadHandle(handle, ten, count, status);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ten, Bytes(100).substr(50, 10));
  EXPECT_EQ(dos.TellHandle(handle), 61);

  // An empty buffer reads nothing and leaves both results alone.
  std::string empty;
  count = 33;
  status = 44;
  dos.ReadHandle(handle, empty, count, status);
  EXPECT_EQ(count, 33);
  EXPECT_EQ(status, 44);

  dos.CloseHandle(handle);
  dos.ReadHandle(handle, ten, count, status);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(status, 6);
}

// Wherever the handle stands; none once it is closed.
TEST_F(DosHandleTest, SizeOfAnOpenFile) {
  int data = 0;
  int text = 0;
  ASSERT_EQ(dos.OpenHandle("A:\\UTIL\\DATA.BIN", 0, 2, data), 0);
  ASSERT_EQ(dos.OpenHandle("A:\\README.TXT", 0, 2, text), 0);
  dos.SeekHandle(data, 51);
  EXPECT_EQ(dos.HandleSize(data).ValueOr(0), 100u);
  EXPECT_EQ(dos.HandleSize(text).ValueOr(0), 5u);
  dos.CloseHandle(data);
  const Result<std::uint32_t> closed = dos.HandleSize(data);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().code, dos::kInvalidHandle);
  dos.CloseHandle(text);
}

TEST_F(DosHandleTest, OpenResults) {
  struct Case {
    std::string name;
    int access;
    int error;
  };
  const Case cases[] = {
      {"A:\\util\\data.BIN", 0, 0},
      {"a:/Util/Data.bin", 0, 0},
      {"A:\\README.TXT", 0, 0},
      {"A:\\UTIL\\..\\README.TXT", 0, 0},
      {folder / "Disk/UTIL/DATA.BIN", 0, 0},    // host path, DOS-style names
      {folder / "DISK\\util\\data.bin", 0, 0},  // backslashes on a host path
      {"", 0, 2},
      {"A:\\NOPE.TXT", 0, 2},
      {"A:\\NOPE\\DATA.BIN", 0, 3},
      {"A:\\README.TXT\\X", 0, 3},
      {"A:\\UTIL", 0, 5},
      {"A:\\README.TXT", 1, 5},
      {folder / "Disk/none.txt", 0, 2},
      {"B:\\README.TXT", 0, 21},
      {"Q:\\README.TXT", 0, 15},
  };
  for (const Case& c : cases) {
    int handle = -1;
    EXPECT_EQ(dos.OpenHandle(c.name, c.access, 0, handle), c.error) << c.name;
    // The handle starts at -1, so a failed open must set it to 0 rather than leave it alone.
    // CloseHandle is then called on 0 as well.
    EXPECT_EQ(handle != 0, c.error == 0) << c.name;
    dos.CloseHandle(handle);
  }
}

TEST_F(DosHandleTest, FileExistsOnDrivesAndHostPaths) {
  struct Case {
    std::string name;
    int flag;
  };
  const Case cases[] = {
      {"A:\\readme.txt", -1},
      {"A:\\UTIL\\DATA.BIN", -1},
      {"A:\\UTIL", 0},
      {"A:\\MISSING", 0},
      {"", 0},
      {"B:\\README.TXT", 0},
      {folder / "Disk/README.TXT", -1},
      {folder / "Disk/Readme.Txt", -1},
      {folder / "Disk/README.TX", 0},
  };
  // FileExists answers -1 for a file and 0 otherwise, including for a folder, an empty name and an
  // unmapped drive.
  for (const Case& c : cases) EXPECT_EQ(dos.FileExists(c.name), c.flag) << c.name;
}

TEST_F(DosHandleTest, HandlesStayOpenWhileTheDiskChanges) {
  int first = 0, second = 0;
  ASSERT_EQ(dos.OpenHandle("A:\\README.TXT", 0, 0, first), 0);
  ASSERT_EQ(dos.OpenHandle("A:\\UTIL\\DATA.BIN", 0, 0, second), 0);
  EXPECT_NE(first, second);
  // The new folder is never created. Handles opened before the remap keep reading the old files,
  // while a fresh open on A: fails with 21.
  dos.MapDrive('A', folder / "elsewhere");  // the diskette is taken out
  std::string buffer(5, ' ');
  int count = 0, status = 0;
  dos.ReadHandle(first, buffer, count, status);
  EXPECT_EQ(buffer, "hello");
  EXPECT_EQ(status, 0);
  int third = 0;
  EXPECT_EQ(dos.OpenHandle("A:\\README.TXT", 0, 0, third), 21);
}

}  // namespace
}  // namespace qb
