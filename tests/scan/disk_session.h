// A session for the diskette commands: a fresh catalog TEST.QX7 in the
// session's home, drive A: mapped to a FAT image made with the FAT tools or to
// a host folder, the headless terminal for the keys and the screen.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "command/session.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/fat_test_support.h"
#include "scan/add_update_disks.h"
#include "support/catalog_reads.h"
#include "support/headless_terminal.h"
#include "support/session_fixture.h"
#include "support/temp_folder.h"

namespace qb::test {

enum class DriveKind { kFat, kFolder };

inline std::string KindName(const ::testing::TestParamInfo<DriveKind>& info) {
  return info.param == DriveKind::kFat ? "FatImage" : "Folder";
}

// What a diskette holds: its label (none when empty) and files by DOS path
// ("SUB/C.TXT"), made in this order.
struct DiskContents {
  std::string label;
  std::vector<std::pair<std::string, std::string>> files;
};

inline std::string TrimRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class DiskSessionTest : public SessionTest {
 protected:
  void SetUp() override { UseNewCatalog("TEST.QX7", 10); }

  std::string CatalogPath() const { return home + "/" + session.settings.catalogName; }
  std::string CatalogBytes() const { return ReadAll(CatalogPath()); }

  // Runs a shell script with the FAT tools, $IMG and $SRC set.
  int Sh(const std::string& image, const std::string& script) const {
    return fattest::Sh("set -e; IMG=" + fattest::Quote(image) +
                       "; SRC=" + fattest::Quote(temp / "src") + "; " + script);
  }

  // Makes the diskette under name and puts it into drive A:.
  std::string MakeDisk(DriveKind kind, const std::string& name, const DiskContents& contents,
                       int sizeK = 720) {
    std::string path = temp / name;
    if (kind == DriveKind::kFat) {
      std::string script = "rm -f \"$IMG\"; mformat -C -f " + std::to_string(sizeK) +
                           (contents.label.empty() ? "" : " -v " + fattest::Quote(contents.label)) +
                           " -i \"$IMG\" ::;";
      std::set<std::string> folders;
      for (const auto& [file, bytes] : contents.files) {
        const std::string host = temp.Write("src/" + name + "/" + file, bytes);
        for (std::size_t slash = file.find('/'); slash != std::string::npos;
             slash = file.find('/', slash + 1)) {
          const std::string folder = file.substr(0, slash);
          if (folders.insert(folder).second)
            script += "mmd -i \"$IMG\" ::" + fattest::Quote(folder) + ";";
        }
        script += "mcopy -i \"$IMG\" " + fattest::Quote(host) + " ::" + fattest::Quote(file) + ";";
      }
      EXPECT_EQ(Sh(path, script), 0) << script;
    } else {
      temp.MakeFolder(name);
      for (const auto& [file, bytes] : contents.files) temp.Write(name + "/" + file, bytes);
      if (!contents.label.empty()) temp.Write(name + "/.volume-label", contents.label + "\n");
    }
    dos.MapDrive('A', path);
    return path;
  }

  // Types the keys and runs the command; redraws counts the status redraws.
  void Command(const std::string& keys) {
    term.Type(keys);
    AddUpdateDisks(session, [this] {
      ++redraws;
      usedAtRedraw = session.catalog.usedCount();
    });
  }

  DiskSlot SlotOf(const std::string& label) {
    std::optional<std::int32_t> position;
    EXPECT_TRUE(test::ReadInto(session.catalog.FindDiskSlot(label), position));
    DiskSlot slot;
    if (!position) return slot;
    EXPECT_TRUE(test::ReadInto(session.catalog.ReadDiskSlot(*position), slot));
    return slot;
  }

  std::vector<FileEntry> EntriesOf(const std::string& label) {
    const DiskSlot slot = SlotOf(label);
    std::vector<FileEntry> entries;
    EXPECT_TRUE(
        test::ReadInto(session.catalog.ReadFileList(slot.listPos, slot.fileCount), entries));
    return entries;
  }

  // The names of a catalogued diskette's list, trailing blanks dropped.
  std::vector<std::string> ListOf(const std::string& label) {
    std::vector<std::string> names;
    for (const FileEntry& entry : EntriesOf(label)) names.push_back(TrimRight(entry.fileName));
    return names;
  }

  std::string CommentOf(const FileEntry& entry) {
    std::string text;
    EXPECT_TRUE(test::ReadInto(session.catalog.ReadComment(entry.commentPos), text));
    return text;
  }

  // The whole prompt line of the dialog box, the field's fill included.
  std::string DialogLine() const { return TrimRight(Text(24, 2, 79)); }

  int redraws = 0;
  int usedAtRedraw = -1;
};

}  // namespace qb::test
