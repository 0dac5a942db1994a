// An image written to, or only touched, while it is read is filed as
// nothing: the read fails as a read error that says so, for the shell's
// reads (which stamp the image before they open the drive) and Add/Update's
// (whose read stamps it itself) alike. The change comes at the first entry
// the walk finds, before the image is hashed, and keeps the label and the
// serial number, so only the file's stamp can tell it. An image left alone
// is filed with the size and digests of its bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/dos_services.h"
#include "platform/fat_test_support.h"
#include "platform/host_file_stamp.h"
#include "reading/diskette_read.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

using fattest::Quote;
using fattest::Sh;

constexpr const char* kChanged = "The diskette changed while it was read.";

// The file's modification time an hour back: any change from now on gives
// it another, however coarse the file system's clock.
void AgeFile(const std::string& path) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The first field of a digest tool's output for the file.
std::string ToolDigest(const std::string& tool, const std::string& path) {
  std::string out;
  EXPECT_EQ(Sh(tool + " < " + Quote(path), &out), 0);
  return out.substr(0, out.find(' '));
}

// Runs change once, at the first entry the walk finds.
struct ChangeDuringTheWalk : ReadEvents {
  void EntryFound(const DisketteEntry& /*entry*/, const std::string& /*folder*/) override {
    if (changed) return;
    changed = true;
    if (change) change();
  }
  std::function<void()> change;
  bool changed = false;
};

TEST(ChangedImageTest, AnImageChangedWhileItIsReadIsNotFiled) {
  const TempFolder temp;
  const std::string image = temp / "disk.img";
  const std::string note = temp.Write("NOTE.TXT", std::string(3000, 'n'));
  ASSERT_EQ(Sh("mkfs.fat -C -n SAME " + Quote(image) + " 1440 >/dev/null"), 0);
  ASSERT_EQ(Sh("mcopy -i " + Quote(image) + " " + Quote(note) + " ::NOTE.TXT"), 0);
  const std::string original = ReadAll(image);
  const std::string copy = temp / "copy.img";

  struct Case {
    const char* what;
    std::function<void()> change;  // none: the image is left alone
  };
  const Case cases[] = {
      {"left alone", nullptr},
      // The last 4 KiB lie in free clusters: the walk cannot see them.
      {"4 KiB of its free space rewritten in place",
       [&] {
         fattest::Patch(image, static_cast<long>(original.size()) - 4096, std::string(4096, 'q'));
       }},
      {"4 KiB appended",
       [&] { std::ofstream(image, std::ios::binary | std::ios::app) << std::string(4096, 'a'); }},
      {"its own first 4 KiB written again",
       [&] { fattest::Patch(image, 0, original.substr(0, 4096)); }},
      {"its times touched alone",
       [&] { ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), nullptr, 0), 0); }},
      {"a copy of it put in its place",
       [&] {
         std::filesystem::copy_file(image, copy);
         std::filesystem::rename(copy, image);
       }},
  };
  for (const bool callerStamps : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (callerStamps ? ", stamped by the caller" : ""));
      std::filesystem::remove(image);
      std::ofstream(image, std::ios::binary) << original;
      AgeFile(image);
      DosServices dos;
      dos.MapDrive('A', image);
      ReadingOptions options;
      options.label = "SAME";
      options.hashes = true;
      HostFileStamp stamp;
      DriveHold hold;
      if (callerStamps) {
        // As the shell reads: stamped, then opened for the label, then read.
        ASSERT_EQ(ReadHostFileStamp(image, stamp), 0);
        options.stampBeforeOpen = &stamp;
        hold = dos.HoldDrive("A").ValueOr({});
      }
      ChangeDuringTheWalk events;
      events.change = c.change;
      const Result<DisketteContents> read =
          ReadDiskette(dos, "A:\\", options, events, std::move(hold));
      EXPECT_TRUE(events.changed);
      if (c.change) {
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().code, read_error::kUnreadable);
        EXPECT_EQ(read.error().message, kChanged);
        continue;
      }
      ASSERT_TRUE(read.ok()) << read.error().message;
      const DisketteSource& source = read->source;
      ASSERT_TRUE(source.image.has_value());
      EXPECT_EQ(source.imageSize, static_cast<std::int64_t>(original.size()));
      EXPECT_EQ(source.image->size, static_cast<std::int64_t>(original.size()));
      EXPECT_EQ(source.image->sha1, ToolDigest("sha1sum", image));
      EXPECT_EQ(source.image->md5, ToolDigest("md5sum", image));
      ASSERT_EQ(read->entries.size(), 1u);
      EXPECT_EQ(read->entries[0].digests->sha1, ToolDigest("sha1sum", note));
    }
  }
}

}  // namespace
}  // namespace qb
