// The benchmark's data at a small size: the catalog it writes holds exactly
// what the reference tools are given as text, so both sides of each
// comparison work on the same data.
#include "bench/bench_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/catalog_format.h"
#include "command/command_io.h"
#include "command/settings.h"
#include "platform/dos_services.h"
#include "support/catalog_reads.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(BenchDataTest, CatalogAndItsTextsHoldTheSameNamesAndComments) {
  TempFolder temp;
  const std::string home = temp.MakeFolder("home");
  const bench::ReferenceFiles files{temp / "names.txt", temp / "comments.txt", temp / "cells.txt"};
  const bench::CatalogShape shape{7, 300, 10, 42};
  const CatalogResult written = bench::WriteBenchCatalog(home, shape, files);
  ASSERT_TRUE(written.ok()) << written.message;
  EXPECT_EQ(ReadSettings(home).catalogName, bench::kBenchCatalogName);

  Catalog catalog;
  ASSERT_TRUE(catalog.Load(home, std::string(bench::kBenchCatalogName)).ok());
  EXPECT_EQ(catalog.capacity(), 9);  // room for the two disks Add/Update reads
  ASSERT_EQ(catalog.usedCount(), 7);
  EXPECT_EQ(catalog.totalFiles(), 7 * 300);

  std::vector<std::string> names, comments, cells;
  for (const DiskRecord& disk : catalog.disks()) {
    std::vector<FileEntry> entries;
    ASSERT_TRUE(test::ReadInto(catalog.ReadFileList(disk.listPos, disk.fileCount), entries));
    for (const FileEntry& entry : entries) {
      names.push_back(WithoutTrailingBlanks(entry.fileName));
      cells.push_back(entry.fileName + " " + WithoutTrailingBlanks(disk.diskName));
      if (entry.commentPos <= 0) continue;
      std::string text;
      ASSERT_TRUE(test::ReadInto(catalog.ReadComment(entry.commentPos), text));
      comments.push_back(text);
    }
  }
  EXPECT_EQ(Lines(files.names), names);
  EXPECT_EQ(Lines(files.comments), comments);
  EXPECT_EQ(Lines(files.cells), cells);
  // About one entry in ten has a comment; every name is an 8.3 name.
  EXPECT_GT(comments.size(), 7u * 300 / 20);
  EXPECT_LT(comments.size(), 7u * 300 / 5);
  for (const std::string& name : names) {
    const std::size_t dot = name.find('.');
    EXPECT_LE(name.substr(0, dot).size(), 8u) << name;
    if (dot != std::string::npos) {
      EXPECT_LE(name.size() - dot - 1, 3u) << name;
    }
  }
  // The file is sound: the check before the first write passes.
  EXPECT_TRUE(catalog.AddDeadEntries(0).ok());
}

TEST(BenchDataTest, FolderTreeAndDisketteImage) {
  TempFolder temp;
  const std::string tree = temp / "tree";
  ASSERT_EQ(bench::WriteTree(tree, 2500), 0);
  int files = 0;
  int deepest = 0;
  for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_regular_file() && it->path().filename() != bench::kTreeLabelFile) ++files;
    deepest = std::max(deepest, it.depth());
  }
  EXPECT_EQ(files, 2500);
  EXPECT_EQ(deepest, 3);  // three levels of folders, then the files

  const std::string image = temp / "floppy.img";
  ASSERT_TRUE(bench::WriteFloppyImage(image, temp / "staging"));
  EXPECT_FALSE(fs::exists(temp / "staging"));
  DosServices dos;
  dos.MapDrive('A', image);
  dos.MapDrive('B', tree);
  for (const auto& [drive, label] : {std::pair{"A", "BENCHFLOPPY"}, std::pair{"B", "BENCH TREE"}}) {
    std::string read(11, ' ');
    int length = 0;
    ASSERT_EQ(dos.ReadVolumeLabel(drive, read, length), 0) << drive;
    EXPECT_EQ(WithoutTrailingBlanks(read.substr(0, 11)), label);
  }
  // Full: less than a twentieth of its 1440K free.
  const std::int32_t free = dos.DriveFreeSpace("A");
  EXPECT_GE(free, 0);
  EXPECT_LT(free, 1440 * 1024 / 20);
}

}  // namespace
}  // namespace qb
