// The three digests of files, against what crc32, md5sum and sha1sum say of
// the same files, whole and fed in pieces.
#include "platform/content_hash.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>

#include "platform/fat_test_support.h"
#include "platform/file.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

using fattest::Quote;
using fattest::Sh;

// The first word the tool prints for the file.
std::string ToolSays(const std::string& tool, const std::string& path) {
  // Runs the tool through the shell on the quoted path, requires exit status 0, and keeps the text
  // before the first space, tab or newline.
  std::string out;
  EXPECT_EQ(Sh(tool + " " + Quote(path), &out), 0) << tool;
  return out.substr(0, out.find_first_of(" \t\n"));
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated; only the low
  // byte of each 32-bit draw is kept.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string Contents(const std::string& path) {
  // Binary mode keeps every byte as stored, so the streamed hash sees exactly the bytes HashFile
  // reads.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ContentHashTest : public ::testing::Test {
 protected:
  // Files around the sizes where the hasher cuts its work: nothing, a
  // slice, a slice and a byte, many file chunks; and a real FAT image.
  std::vector<std::string> MakeFiles() {
    std::vector<std::string> files = {
        dir.Write("empty", ""),
        dir.Write("abc", "abc"),
        dir.Write("slice", RandomBytes(65536, 1)),
        dir.Write("slice-and-one", RandomBytes(65537, 2)),
        dir.Write("chunks", RandomBytes(3 * 1024 * 1024 + 12345, 3)),
    };
    const std::string image = dir / "disk.img";
    // The fixed volume id and size make the FAT image the same on every run. mcopy then puts one
    // small file in its root, so the image holds more than an empty file system.
    EXPECT_EQ(fattest::FormatImage("mkfs.fat -C -i 1234ABCD IMG 1440", image), 0);
    dir.Write("src/README.TXT", "hello, diskette\r\n");
    EXPECT_EQ(Sh("mcopy -i " + Quote(image) + " " + Quote(dir / "src/README.TXT") + " ::"), 0);
    files.push_back(image);
    return files;
  }

  TempFolder dir;
};

TEST_F(ContentHashTest, FilesHashAsTheToolsSay) {
  for (const std::string& path : MakeFiles()) {
    Result<ContentDigests> digests = HashFile(path);
    ASSERT_TRUE(digests.ok()) << path << ": " << digests.error().message;
    EXPECT_EQ(digests->size, static_cast<std::int64_t>(std::filesystem::file_size(path))) << path;
    EXPECT_EQ(Crc32Text(digests->crc32), ToolSays("crc32", path)) << path;
    EXPECT_EQ(digests->md5, ToolSays("md5sum", path)) << path;
    EXPECT_EQ(digests->sha1, ToolSays("sha1sum", path)) << path;
  }
}

TEST_F(ContentHashTest, PiecesOfAnySizeGiveTheWholeFilesDigestsAndFinishStartsAfresh) {
  const std::vector<std::string> files = MakeFiles();
  Result<ContentHasher> hasher = ContentHasher::Make();
  ASSERT_TRUE(hasher.ok()) << hasher.error().message;
  // One hasher for every file in turn: each Finish leaves nothing behind.
  for (const std::string& path : files) {
    const std::string bytes = Contents(path);
    // The sizes cycle, so piece boundaries fall at shifting offsets, and three of them straddle
    // the slice size. For the 3-byte file the pieces are 1, then 7 cut down to 2.
    const std::size_t pieces[] = {1, 7, 65535, 65536, 65537, 1 << 20};
    std::size_t at = 0;
    for (std::size_t k = 0; at < bytes.size(); ++k) {
      const std::size_t n = std::min(pieces[k % std::size(pieces)], bytes.size() - at);
      hasher->Update(std::string_view(bytes).substr(at, n));
      at += n;
    }
    // Finish must both give the digests and reset the state; otherwise the next file's digests
    // would fold in this file's bytes.
    Result<ContentDigests> streamed = hasher->Finish();
    ASSERT_TRUE(streamed.ok());
    Result<ContentDigests> whole = HashFile(path);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(*streamed, *whole) << path;
  }
}

TEST_F(ContentHashTest, AFileThatCannotBeReadIsAnError) {
  struct Case {
    std::string path;
    int code;
  };
  // A path that does not exist gives ENOENT, and a folder gives File::kWrongKind instead of being
  // hashed.
  const Case cases[] = {{dir / "missing", ENOENT}, {dir.MakeFolder("folder"), File::kWrongKind}};
  for (const Case& c : cases) {
    Result<ContentDigests> digests = HashFile(c.path);
    ASSERT_FALSE(digests.ok()) << c.path;
    EXPECT_EQ(digests.error().code, c.code) << c.path;
    EXPECT_FALSE(digests.error().message.empty());
  }
}

TEST(Crc32TextTest, EightLowercaseDigits) {
  // Values are zero-padded to eight lowercase hex digits, so 0x00ABCDEF becomes 00abcdef.
  EXPECT_EQ(Crc32Text(0), "00000000");
  EXPECT_EQ(Crc32Text(0xCAFEBABEu), "cafebabe");
  EXPECT_EQ(Crc32Text(0x00ABCDEFu), "00abcdef");
}

}  // namespace
}  // namespace qb
