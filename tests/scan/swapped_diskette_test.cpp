// A diskette swapped while Add/Update reads it: the drive's link re-pointed
// (or the image overwritten in place) at the moment the walk shows that it
// reads the archive in the root, after the root's files and before the
// folders. The two diskettes carry the same label; nothing is written and
// the user hears of a read error.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "command/command_io.h"
#include "disk_session.h"
#include "shell/diskette_readers.h"

namespace qb::test {
namespace {

namespace fs = std::filesystem;

class SwappedDisketteTest : public DiskSessionTest {
 protected:
  // The drive as a link to target, re-pointed in one step (as a user's
  // script would swap diskettes).
  void PointDrive(const std::string& target) {
    const std::string next = temp / "drive.next";
    fs::remove(next);
    fs::create_symlink(target, next);
    fs::rename(next, temp / "drive");
  }
  std::string Zip() {
    const std::string pack = temp.MakeFolder("pack");
    temp.Write("pack/X.DOC", "x");
    EXPECT_EQ(fattest::Sh("cd " + fattest::Quote(pack) + " && zip -q ARCH.ZIP X.DOC"), 0);
    return ReadAll(pack + "/ARCH.ZIP");
  }
};

// The serial number of a 720K image made by the FAT tools, at byte 39.
void SetSerial(const std::string& image, const std::string& serial) {
  fattest::Patch(image, 39, serial);
}

TEST_F(SwappedDisketteTest, DisketteSwappedDuringTheWalkIsNotCatalogued) {
  struct Case {
    const char* what;
    DriveKind kind;
    // Lays out the first and second diskette; returns the swap.
    std::function<std::function<void()>(const std::string&, const std::string&)> swap;
  };
  const Case cases[] = {
      {"images alike but for the file: the link re-pointed", DriveKind::kFat,
       [&](const std::string& first, const std::string& second) -> std::function<void()> {
         SetSerial(first, "\x11\x22\x33\x44");
         SetSerial(second, "\x11\x22\x33\x44");
         return [this, second] { PointDrive(second); };
       }},
      {"another image written over the first in place", DriveKind::kFat,
       [&](const std::string& first, const std::string& second) -> std::function<void()> {
         SetSerial(first, "\x11\x22\x33\x44");
         SetSerial(second, "\x55\x66\x77\x88");
         return [first, second] { fattest::Patch(first, 0, ReadAll(second)); };
       }},
      {"folders: the link re-pointed", DriveKind::kFolder,
       [&](const std::string&, const std::string& second) -> std::function<void()> {
         return [this, second] { PointDrive(second); };
       }},
      {"a folder whose label changed", DriveKind::kFolder,
       [&](const std::string& first, const std::string&) -> std::function<void()> {
         return [this, first] {
           temp.Write(fs::path(first).filename().string() + "/.volume-label", "OTHER\n");
         };
       }},
  };
  const std::string zip = Zip();
  session.settings.zipFilenames = -1;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseNewCatalog("CASE" + std::to_string(++n) + ".QX7", 10);
    const std::string ext = c.kind == DriveKind::kFat ? ".img" : "";
    fs::remove_all(temp / ("first" + ext));
    fs::remove_all(temp / ("second" + ext));
    const std::string first =
        MakeDisk(c.kind, "first" + ext, {"SAME", {{"ARCH.ZIP", zip}, {"SUB/ONE.TXT", "1"}}});
    const std::string second =
        MakeDisk(c.kind, "second" + ext, {"SAME", {{"TWO.TXT", "2"}, {"SUB/TWO.TXT", "2"}}});
    const std::function<void()> swap = c.swap(first, second);
    PointDrive(first);
    dos.MapDrive('A', temp / "drive");
    // The screen of the case before still shows its archive.
    PaintBackground(session, 1, 1, 25, 80);
    bool swapped = false;
    term.WhenShown("Extracting filenames from ZIP file", [&] {
      swap();
      swapped = true;
    });
    const std::string before = CatalogBytes();
    // Return at the diskette prompt, Return at the notice.
    EXPECT_FALSE(RunUntilKeysRunOut([&] { Command("\r\r"); }));
    EXPECT_TRUE(swapped);
    EXPECT_EQ(session.messageLine,
              " Disk drive or diskette read error -- unable to add to database.");
    EXPECT_EQ(CatalogBytes(), before);
  }
}

// The shell's add opens an image once when its file is settled and has the
// same stamp after the walk; a swap during the walk still shows.
TEST_F(SwappedDisketteTest, SettledImageChangedDuringTheWalkIsNotFiled) {
  struct Case {
    const char* what;
    // Changes the drive's diskette during the walk; none for an unchanged one.
    std::function<void(const std::string& first, const std::string& second)> swap;
  };
  const Case cases[] = {
      {"unchanged", nullptr},
      {"the link re-pointed",
       [this](const std::string&, const std::string& second) { PointDrive(second); }},
      {"another image written over the first in place",
       [](const std::string& first, const std::string& second) {
         fattest::Patch(first, 0, ReadAll(second));
       }},
  };
  const std::string zip = Zip();
  std::vector<std::string> firsts;
  std::vector<std::string> seconds;
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const std::string tag = std::to_string(n);
    firsts.push_back(MakeDisk(DriveKind::kFat, "first" + tag + ".img",
                              {"SAME", {{"ARCH.ZIP", zip}, {"SUB/ONE.TXT", "1"}}}));
    seconds.push_back(MakeDisk(DriveKind::kFat, "second" + tag + ".img",
                               {"SAME", {{"TWO.TXT", "2"}, {"SUB/TWO.TXT", "2"}}}));
    SetSerial(firsts.back(), "\x11\x22\x33\x44");
    SetSerial(seconds.back(), "\x55\x66\x77\x88");
  }
  // Only a file that has not changed for a while counts as settled.
  std::this_thread::sleep_for(std::chrono::milliseconds(3200));
  // The swap comes when the read starts on the archive in the root.
  struct SwapAtArchive : ReadEvents {
    void ArchiveEntered(const DisketteEntry& /*archive*/, std::string_view /*kind*/) override {
      swap();
      swapped = true;
    }
    std::function<void()> swap;
    bool swapped = false;
  };
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    PointDrive(firsts[n]);
    SwapAtArchive events;
    events.swap = [&] {
      if (c.swap) c.swap(firsts[n], seconds[n]);
    };
    DosServices readerDrives;
    DisketteReadOptions run;
    run.archives = true;
    const DisketteReading reading = ReadOneDiskette(readerDrives, temp / "drive", run, "", events);
    EXPECT_TRUE(events.swapped);
    EXPECT_EQ(reading.label, "SAME       ");
    if (c.swap) {
      ASSERT_FALSE(reading.contents.ok());
      EXPECT_EQ(reading.contents.error().code, read_error::kUnreadable);
    } else {
      ASSERT_TRUE(reading.contents.ok());
      EXPECT_EQ(EntryNames(*reading.contents),
                std::vector<std::string>({"ARCH.ZIP    ", "X.DOC       ", "ONE.TXT     "}));
    }
  }
}

}  // namespace
}  // namespace qb::test
