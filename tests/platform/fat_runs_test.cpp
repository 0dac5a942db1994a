// Where a FAT volume's files and folders lie in the image, as the volume
// tells it (byte runs, joined where they follow on), against sleuthkit's
// fiwalk over the same image: both real diskettes, and an mtools image with
// subfolders, a folder of several clusters and files fragmented by
// deleting and adding files.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dos_services.h"
#include "platform/drive_backend.h"
#include "platform/fat_test_support.h"
#include "platform/volume_sectors.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

using fattest::Quote;
using fattest::Sh;

// One file or folder: "r" or "d", its size, its runs as
// "file_offset img_offset len" each.
struct Placed {
  std::string type;
  std::uint64_t size = 0;
  std::vector<std::string> runs;
  bool operator==(const Placed&) const = default;
  bool operator<(const Placed& o) const {
    return std::tie(type, size, runs) < std::tie(o.type, o.size, o.runs);
  }
};

std::ostream& operator<<(std::ostream& out, const Placed& p) {
  out << p.type << " " << p.size << " [";
  for (const std::string& r : p.runs) out << r << "; ";
  return out << "]";
}

// What fiwalk says of every allocated file and folder by its path ("SUB/X"),
// and of the root (by a folder's ".." entry), under "".
std::map<std::string, Placed> FiwalkPlaces(const TempFolder& temp, const std::string& image) {
  const std::string xmlPath = temp / "fiwalk.xml";
  EXPECT_EQ(Sh("fiwalk -X " + Quote(xmlPath) + " " + Quote(image) + " >/dev/null 2>&1"), 0);
  const std::string xml = ReadAll(xmlPath);
  std::map<std::string, Placed> places;
  const std::regex object("<fileobject>([\\s\\S]*?)</fileobject>");
  const std::regex run(
      "<byte_run file_offset='([0-9]+)' fs_offset='[0-9]+' img_offset='([0-9]+)' "
      "len='([0-9]+)'/>");
  auto field = [](const std::string& text, const std::string& name) {
    std::smatch m;
    const std::regex re("<" + name + ">([^<]*)</" + name + ">");
    return std::regex_search(text, m, re) ? m[1].str() : std::string();
  };
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), object); it != std::sregex_iterator();
       ++it) {
    const std::string text = (*it)[1];
    std::string name = field(text, "filename");
    const std::string type = field(text, "name_type");
    if (field(text, "alloc") != "1" || (type != "r" && type != "d")) continue;
    // The label is no file of the volume's.
    if (name.find("(Volume Label Entry)") != std::string::npos) continue;
    if (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0) {
      name.clear();  // the root, as seen from a folder
    } else if (name == "." || name == ".." ||
               (name.size() >= 2 && name.compare(name.size() - 2, 2, "/.") == 0)) {
      continue;
    }
    Placed p{type, std::stoull(field(text, "filesize")), {}};
    for (auto r = std::sregex_iterator(text.begin(), text.end(), run); r != std::sregex_iterator();
         ++r) {
      p.runs.push_back((*r)[1].str() + " " + (*r)[2].str() + " " + (*r)[3].str());
    }
    places.emplace(name, p);
  }
  return places;
}

Placed PlaceOf(VolumeSectors& sectors, const DosPath& path, const DirEntry& entry) {
  Result<std::vector<ImageRun>> runs = sectors.Runs(path);
  EXPECT_TRUE(runs.ok()) << (path.empty() ? "root" : path.back());
  Placed p{(entry.attribute & dos::kAttrDirectory) != 0 ? "d" : "r", entry.size, {}};
  if (!runs.ok()) return p;
  std::uint64_t total = 0;
  for (const ImageRun& r : *runs) {
    p.runs.push_back(std::to_string(r.fileOffset) + " " + std::to_string(r.imageOffset) + " " +
                     std::to_string(r.length));
    total += r.length;
  }
  if (p.type == "d") p.size = total;  // a folder's size is its clusters
  return p;
}

// Every file and folder the volume lists, by path as fiwalk writes it
// ("SUB/X" in 8.3 names), with the root under "".
void OurPlaces(Volume& volume, const DosPath& dir, std::map<std::string, Placed>& places) {
  std::vector<DirEntry> entries;
  ASSERT_EQ(volume.List(dir, entries), 0);
  for (const DirEntry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    DosPath path = dir;
    path.push_back(entry.name);
    std::string name;
    for (const std::string& part : path) name += (name.empty() ? "" : "/") + part;
    places[name] = PlaceOf(*volume.Sectors(), path, entry);
    if ((entry.attribute & dos::kAttrDirectory) != 0) OurPlaces(volume, path, places);
  }
}

std::map<std::string, Placed> OurPlaces(const std::string& image) {
  std::unique_ptr<Volume> volume;
  EXPECT_EQ(OpenVolume(image, volume), 0);
  std::map<std::string, Placed> places;
  if (volume == nullptr) return places;
  DirEntry root;
  root.attribute = dos::kAttrDirectory;
  places[""] = PlaceOf(*volume->Sectors(), {}, root);
  OurPlaces(*volume, {}, places);
  return places;
}

std::multiset<Placed> Unnamed(const std::map<std::string, Placed>& places) {
  std::multiset<Placed> out;
  for (const auto& [name, place] : places) out.insert(place);
  return out;
}

class RealDiskRunsTest : public ::testing::TestWithParam<const char*> {};

// Files with long names are named otherwise by fiwalk (the long name) than
// by the volume (8.3): the runs of every file and folder are compared as
// one collection, each with its kind and size.
TEST_P(RealDiskRunsTest, EveryFileAndFolderLiesWhereFiwalkSays) {
  TempFolder temp;
  const std::string image = temp / "copy.img";
  ASSERT_EQ(
      Sh("cp " + Quote(std::string(QB_REALDISKS_DIR) + "/" + GetParam()) + " " + Quote(image)), 0);
  const std::map<std::string, Placed> theirs = FiwalkPlaces(temp, image);
  const std::map<std::string, Placed> ours = OurPlaces(image);
  ASSERT_GT(theirs.size(), 10u);
  EXPECT_EQ(Unnamed(ours), Unnamed(theirs));
}

INSTANTIATE_TEST_SUITE_P(RealDisks, RealDiskRunsTest,
                         ::testing::Values("freedos722.img", "kolibri.img"),
                         [](const ::testing::TestParamInfo<const char*>& disk) {
                           std::string name = disk.param;
                           return name.substr(0, name.find('.'));
                         });

TEST(FatRunsTest, FragmentedFilesAndFoldersLieWhereFiwalkSaysByPath) {
  TempFolder temp;
  const std::string image = temp / "frag.img";
  std::string script = "set -e; IMG=" + Quote(image) +
                       "; mkfs.fat -C -s 2 \"$IMG\" 720 >/dev/null; mmd -i \"$IMG\" ::SUB "
                       "::SUB/DEEP ::MANY;";
  for (std::size_t i = 0; i < 6; ++i) {
    const std::string file = temp / ("f" + std::to_string(i));
    temp.Write("f" + std::to_string(i), std::string(1500 * (i + 1), static_cast<char>('a' + i)));
    script += "mcopy -i \"$IMG\" " + Quote(file) + " ::F" + std::to_string(i) + ".DAT;";
  }
  // Every other file deleted, and larger files written into the holes.
  script += "mdel -i \"$IMG\" ::F0.DAT ::F2.DAT ::F4.DAT;";
  temp.Write("big", std::string(9000, 'B'));
  temp.Write("deep", std::string(7000, 'D'));
  script += "mcopy -i \"$IMG\" " + Quote(temp / "big") + " ::SUB/BIG.DAT;";
  script += "mcopy -i \"$IMG\" " + Quote(temp / "deep") + " ::SUB/DEEP/DEEP.DAT;";
  // A folder of many entries, grown while other files took clusters.
  for (int i = 0; i < 40; ++i) {
    script += "mcopy -i \"$IMG\" " + Quote(temp / "f1") + " ::MANY/M" + std::to_string(i) + ".TXT;";
    if (i % 10 == 0)
      script += "mcopy -i \"$IMG\" " + Quote(temp / "f1") + " ::X" + std::to_string(i) + ".TXT;";
  }
  temp.Write("empty", "");
  script += "mcopy -i \"$IMG\" " + Quote(temp / "empty") + " ::EMPTY.TXT;";
  ASSERT_EQ(Sh(script), 0);
  ASSERT_EQ(Sh("fsck.fat -n " + Quote(image) + " >/dev/null"), 0);

  const std::map<std::string, Placed> theirs = FiwalkPlaces(temp, image);
  const std::map<std::string, Placed> ours = OurPlaces(image);
  EXPECT_EQ(ours, theirs);
  // The image is as meant: files and a folder in pieces, an empty file.
  ASSERT_EQ(ours.count("SUB/BIG.DAT"), 1u);
  EXPECT_GE(ours.at("SUB/BIG.DAT").runs.size(), 2u);
  EXPECT_GE(ours.at("MANY").runs.size(), 2u);
  ASSERT_EQ(ours.count("EMPTY.TXT"), 1u);
  EXPECT_TRUE(ours.at("EMPTY.TXT").runs.empty());
}

TEST(FatRunsTest, AFileOfAnEntryAndPathsNotThereAreTold) {
  TempFolder temp;
  const std::string image = temp / "disk.img";
  temp.Write("a", std::string(3000, 'a'));
  ASSERT_EQ(Sh("set -e; mkfs.fat -C " + Quote(image) + " 1440 >/dev/null; mcopy -i " +
               Quote(image) + " " + Quote(temp / "a") + " ::A.DAT"),
            0);
  std::unique_ptr<Volume> volume;
  ASSERT_EQ(OpenVolume(image, volume), 0);
  VolumeSectors& sectors = *volume->Sectors();
  Result<std::vector<ImageRun>> byPath = sectors.Runs({"A.DAT"});
  ASSERT_TRUE(byPath.ok());
  // mkfs.fat puts 1.44M's first cluster at sector 33.
  EXPECT_EQ(*byPath, (std::vector<ImageRun>{{0, 33 * 512, 3000}}));
  Result<std::vector<ImageRun>> byEntry = sectors.FileRuns(2, 3000);
  ASSERT_TRUE(byEntry.ok());
  EXPECT_EQ(*byEntry, *byPath);
  EXPECT_EQ(sectors.Runs({"NONE.DAT"}).error().code, dos::kFileNotFound);
  EXPECT_EQ(sectors.Runs({"NODIR", "A.DAT"}).error().code, dos::kPathNotFound);
  // More than the chain holds, and a cluster the volume does not have.
  EXPECT_EQ(sectors.FileRuns(2, 3000 + 512 * 10).error().code, dos::kDataError);
  EXPECT_EQ(sectors.FileRuns(9999, 10).error().code, dos::kDataError);
  EXPECT_TRUE(sectors.FileRuns(0, 0)->empty());
}

}  // namespace
}  // namespace qb
