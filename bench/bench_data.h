// The benchmark's data: a large catalog written through the catalog's own
// operations, the same names and comments as plain text for the reference
// tools, a large folder tree and a full 1.44M diskette image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"

namespace qb::bench {

// Fragments planted in a few names and comments, found nowhere else.
inline constexpr std::string_view kRareNameFragment = "ZORK";
inline constexpr std::string_view kRareCommentFragment = "QUASAR";
inline constexpr std::string_view kBenchCatalogName = "BENCH.QX7";

struct CatalogShape {
  int disks = 999;
  int entriesPerDisk = 1000;
  int commentPercent = 10;
  std::uint32_t seed = 19910101;
};

// The text files beside the catalog, one line each, as the reference tools see them.
struct ReferenceFiles {
  std::string names;     // every file name without its trailing blanks
  std::string comments;  // every comment
  std::string cells;     // the cells of report type 1: name, blank, disk name
};

// Writes home/kBenchCatalogName (replacing it), a settings file naming it,
// and the reference files.
CatalogResult WriteBenchCatalog(const std::string& home, const CatalogShape& shape,
                                const ReferenceFiles& files);

// Writes home/BENCH.QXI (replacing it) through the index's own store: for
// every disk of the catalog its source and one row per entry of its list as
// it is now, so that the rows are current. About a tenth of the files lie
// in folders and a fifth have long names.
bool WriteBenchIndex(const std::string& home);

// The folder tree's label and the file a folder drive keeps it in.
inline constexpr std::string_view kTreeLabel = "BENCH TREE";
inline constexpr std::string_view kTreeLabelFile = ".volume-label";

// Writes files empty files of 8.3 names in a tree of nested folders below dir
// (which must not exist), and its label kTreeLabel. 0 or an errno value.
int WriteTree(const std::string& dir, int files, std::uint32_t seed = 19930315);

// A 1.44M FAT image at path, nearly full of small files, made with mkfs.fat
// and mcopy; staging is a scratch folder for the files. False on failure.
bool WriteFloppyImage(const std::string& path, const std::string& staging,
                      std::uint32_t seed = 19870402);

// The shelf of images for the shell's add: count copies of one full 1.44M
// image of 40 files (30 in the root, 5 in each of two folders), each copy
// with its own label (SHELF0001, ...) and serial number, written into dir as
// SHELF0001.img, ...; staging is a scratch folder. False on failure.
bool WriteImageShelf(const std::string& dir, int count, const std::string& staging);

// Runs a program (no shell) with its output discarded; true when it exits 0.
bool RunQuietly(const std::vector<std::string>& argv);

}  // namespace qb::bench
