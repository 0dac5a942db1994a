// The shell commands run as processes of the built program on a home of
// their own, on diskettes made with mkfs.fat and mtools, and the catalog
// read back with the catalog's own reads.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_format.h"
#include "command/command_io.h"
#include "platform/fat_test_support.h"
#include "support/catalog_reads.h"
#include "support/image_tools.h"
#include "support/temp_folder.h"
#include "support/tmux_session.h"

namespace qb::shelltest {

struct CataloguedDisk {
  std::string name;  // without trailing blanks
  int freeK = -1;
  std::vector<std::pair<std::string, std::string>> files;  // name, comment
  bool operator==(const CataloguedDisk&) const = default;
};

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives the entry named file of disk a comment, through the catalog's own writes.
inline void Comment(const std::string& home, const std::string& catalogName,
                    const std::string& disk, const std::string& file, const std::string& text) {
  Catalog catalog;
  ASSERT_TRUE(catalog.Load(home, catalogName).ok());
  std::optional<std::int32_t> slotPos;
  ASSERT_TRUE(test::ReadInto(catalog.FindDiskSlot(FixedText(disk, kDiskNameSize)), slotPos));
  ASSERT_NE(slotPos, std::nullopt);
  DiskSlot slot;
  ASSERT_TRUE(test::ReadInto(catalog.ReadDiskSlot(*slotPos), slot));
  std::vector<FileEntry> entries;
  ASSERT_TRUE(test::ReadInto(catalog.ReadFileList(slot.listPos, slot.fileCount), entries));
  for (const FileEntry& entry : entries) {
    if (WithoutTrailingBlanks(entry.fileName) != file) continue;
    std::int32_t commentPos = 0;
    ASSERT_TRUE(catalog.WriteComment(entry.position, entry.commentPos, 0, text, commentPos).ok());
    return;
  }
  FAIL() << file << " is not on " << disk;
}

// The files of a JSON document, flattened by python: one TAB-separated line
// per file of the given keys (null as "~").
inline std::vector<std::string> JsonLines(const std::string& json, const std::string& list,
                                          const std::vector<std::string>& keys) {
  // A folder of its own: the tests run side by side.
  const TempFolder folder;
  const std::string file = folder.Write("document.json", json);
  std::string keyList;
  for (const std::string& key : keys) keyList += "'" + key + "',";
  const std::string script =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1]))\n"
      "items=" +
      list +
      "\n"
      "for f in items:\n"
      "  print('\\t'.join('~' if f.get(k) is None else str(f.get(k)) for k in [" +
      keyList + "]))\n";
  const std::string out =
      test::ToolOutput("python3 -c " + fattest::Quote(script) + " " + fattest::Quote(file));
  return Lines(out);
}

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() { std::filesystem::create_directories(home); }

  // quillbox --home HOME args...
  testing::RunResult Quill(std::vector<std::string> args) const {
    args.insert(args.begin(), {QB_BINARY, "--home", home});
    return testing::RunProgram(args);
  }

  // A 1.44M image (720K when small) holding files (path below the root,
  // content); no label when label is empty.
  std::string MakeImage(const std::string& file, const std::string& label,
                        const std::vector<std::pair<std::string, std::string>>& files,
                        bool small = false) const {
    using fattest::Quote;
    const std::string image = temp / file;
    const std::string labelOption = label.empty() ? "" : " -n " + Quote(label);
    EXPECT_EQ(fattest::Sh("mkfs.fat -C" + labelOption + " " + Quote(image) +
                          (small ? " 720" : " 1440") + " >/dev/null"),
              0);
    for (const auto& [path, content] : files) {
      const std::string source = temp.Write("content/" + path, content);
      const auto slash = path.rfind('/');
      if (slash != std::string::npos)
        fattest::Sh("mmd -D s -i " + Quote(image) + " ::" + Quote(path.substr(0, slash)) +
                    " 2>/dev/null");
      EXPECT_EQ(fattest::Sh("mcopy -i " + Quote(image) + " " + Quote(source) + " ::" + Quote(path)),
                0);
    }
    return image;
  }

  // The disks of home/name in disk-table order, read as a reader reads them.
  std::vector<CataloguedDisk> Disks(const std::string& name = "EMPTY.QX7") const {
    Catalog catalog;
    std::vector<CataloguedDisk> disks;
    const CatalogResult loaded = catalog.LoadForReading(home, name);
    EXPECT_TRUE(loaded.ok()) << loaded.message;
    if (!loaded.ok()) return disks;
    std::vector<DiskSlot> slots;
    EXPECT_TRUE(test::ReadInto(catalog.ReadSlots(), slots));
    for (const DiskSlot& slot : slots) {
      if (slot.IsFree()) continue;
      CataloguedDisk disk{WithoutTrailingBlanks(slot.diskName), slot.freeK, {}};
      std::vector<FileEntry> entries;
      EXPECT_TRUE(test::ReadInto(catalog.ReadFileList(slot.listPos, slot.fileCount), entries));
      for (const FileEntry& entry : entries) {
        std::string comment;
        EXPECT_TRUE(test::ReadInto(catalog.ReadComment(entry.commentPos), comment));
        disk.files.emplace_back(WithoutTrailingBlanks(entry.fileName), comment);
      }
      disks.push_back(std::move(disk));
    }
    return disks;
  }

  TempFolder temp;
  std::string home = temp / "home";
};

}  // namespace qb::shelltest
