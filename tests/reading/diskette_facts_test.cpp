// One read of a diskette gives each entry in full (its path, size, date and
// time, attributes, long name, first cluster; an archive member's header
// facts) and the diskette's source and boot sector facts, as the FAT tools
// and the archivers of the system read them from the same bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "reading/archive_fixtures.h"
#include "reading/diskette_read.h"
#include "scan/disk_session.h"
#include "support/image_tools.h"

namespace qb::test {
namespace {

class DisketteFactsTest : public DiskSessionTest {
 protected:
  DisketteContents Read(const std::string& label, bool archives = false) {
    ReadEvents quiet;
    ReadingOptions options;
    options.label = label;
    options.archives = archives;
    Result<DisketteContents> read = ReadDiskette(dos, "A:\\", options, quiet);
    EXPECT_TRUE(read.ok());
    return read.ok() ? std::move(read).value() : DisketteContents{};
  }

  // A copy of one of the real diskettes in drive A:.
  std::string RealDisk(const std::string& name) {
    const std::string copy = temp / name;
    std::filesystem::copy_file(std::string(QB_REALDISKS_DIR) + "/" + name, copy);
    dos.MapDrive('A', copy);
    return copy;
  }
};

// Every file the walk catalogues is the file the tools see at its path,
// with its size, time stamp, attributes and long name; every file the tools
// see that the catalog takes (plain or with the archive bit) is read.
void ExpectAsTheToolsRead(const std::string& image, const DisketteContents& contents) {
  const std::map<std::string, ToolFile> tools = ToolFiles(image);
  ASSERT_FALSE(tools.empty());
  std::set<std::string> read;
  for (const DisketteEntry& entry : contents.entries) {
    ASSERT_LT(entry.archive, 0);
    const std::string path = Cp437ToUtf8(PathOnDiskette(contents, entry));
    SCOPED_TRACE(path);
    read.insert(path);
    const auto tool = tools.find(path);
    ASSERT_NE(tool, tools.end());
    EXPECT_EQ(entry.size, tool->second.size);
    EXPECT_EQ(DosStamp(entry.date, entry.time), tool->second.stamp);
    EXPECT_EQ(AttributeLetters(entry.attribute), tool->second.attributes);
    EXPECT_EQ(entry.longName, tool->second.longName);
    if (entry.size > 0) {
      const std::vector<unsigned> clusters = fattest::MtoolsClusters(image, tool->second.longPath);
      ASSERT_FALSE(clusters.empty());
      EXPECT_EQ(entry.firstCluster, clusters.front());
    }
  }
  for (const auto& [path, file] : tools) {
    if (file.attributes.empty() || file.attributes.find('A') != std::string::npos) {
      EXPECT_EQ(read.count(path), 1u) << path;
    }
  }
}

TEST_F(DisketteFactsTest, FilesOfAFatImageAreReadAsTheToolsReadThem) {
  const std::string image = MakeDisk(DriveKind::kFat, "facts.img",
                                     {"FACTS",
                                      {{"README.TXT", "read me\n"},
                                       {"Long File Name.txt", std::string(3000, 'x')},
                                       {"SUB/Café menu.doc", "u"},
                                       {"SUB/DEEP/Another long one.text", std::string(700, 'y')},
                                       {"SUB/plain.c", "int main;"}}},
                                     1440);
  ASSERT_EQ(Sh(image,
               "mattrib -i \"$IMG\" +r +h ::README.TXT; mattrib -i \"$IMG\" +s ::SUB/plain.c;"
               "mattrib -i \"$IMG\" -a '::Long File Name.txt'"),
            0);
  const DisketteContents contents = Read("FACTS");
  ExpectAsTheToolsRead(image, contents);
  // The long names are there to be compared: none of them went missing.
  std::vector<std::string> longNames;
  for (const DisketteEntry& entry : contents.entries) longNames.push_back(entry.longName);
  // (mtools stores "plain.c" with the case bits of its 8.3 entry, not a long name.)
  EXPECT_EQ(longNames, (std::vector<std::string>{"Long File Name.txt", "", "Café menu.doc", "",
                                                 "Another long one.text"}));
}

TEST_F(DisketteFactsTest, RealDiskettesAreReadAsTheToolsReadThem) {
  struct Case {
    const char* file;
    const char* label;
  };
  for (const Case c : {Case{"freedos722.img", "FREEDOS"}, Case{"kolibri.img", ""}}) {
    SCOPED_TRACE(c.file);
    const std::string image = RealDisk(c.file);
    const DisketteContents contents = Read(c.label);
    EXPECT_GT(contents.entries.size(), 10u);
    ExpectAsTheToolsRead(image, contents);
  }
}

// The source and the boot sector: the path made absolute, the kind, the
// image file's size and time; the boot sector's fields as the tools read them.
TEST_F(DisketteFactsTest, SourceAndBootSectorOfAnImage) {
  const std::string image = MakeDisk(DriveKind::kFat, "boot.img", {"BOOT", {{"A.TXT", "a"}}}, 720);
  ASSERT_EQ(Sh(image, "printf 'QBOEMNAM' | dd of=\"$IMG\" bs=1 seek=3 conv=notrunc 2>/dev/null"),
            0);
  // Read through a relative path: the record names the image absolutely.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(temp.path());
  dos.MapDrive('A', "boot.img");
  const DisketteContents contents = Read("BOOT");
  std::filesystem::current_path(here);
  const DisketteSource& source = contents.source;
  EXPECT_EQ(source.hostPath, std::filesystem::path(image).lexically_normal().string());
  EXPECT_EQ(source.kind, DisketteSource::Kind::kImageFile);
  EXPECT_EQ(source.imageKind, ImageKind::kRaw);
  EXPECT_EQ(source.imageSize, std::filesystem::file_size(image));
  struct stat st {};
  ASSERT_EQ(::stat(image.c_str(), &st), 0);
  EXPECT_EQ(source.imageMtimeNs, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec);
  ASSERT_TRUE(source.volume.has_value());
  const std::string info = ToolOutput("minfo -i " + fattest::Quote(image) + " ::");
  const auto field = [&](const std::string& key, int base) -> long long {
    const std::size_t at = info.find(key);
    if (at == std::string::npos) {
      ADD_FAILURE() << key;
      return -1;
    }
    return std::stoll(info.substr(at + key.size()), nullptr, base);
  };
  EXPECT_EQ(source.volume->bytesPerSector, field("sector size: ", 10));
  EXPECT_EQ(source.volume->sectorsPerCluster, field("cluster size: ", 10));
  EXPECT_EQ(source.volume->totalSectors, field("small size: ", 10));
  EXPECT_EQ(source.volume->mediaByte, field("media descriptor byte: ", 0));
  EXPECT_EQ(source.volume->serial, field("serial number: ", 16));
  EXPECT_EQ(source.volume->fatType, 12);
  EXPECT_EQ(source.volume->oemName, "QBOEMNAM");
}

// A folder drive: no boot sector; each file's time from the host file's
// modification time, and the host name as the long name where the DOS name
// is not it.
TEST_F(DisketteFactsTest, FolderDriveGivesHostTimesAndNames) {
  const std::string folder =
      MakeDisk(DriveKind::kFolder, "fold",
               {"FOLD", {{"UPPER.TXT", "u"}, {"lower.txt", "l"}, {"Quite a long name.text", "q"}}});
  const std::string file = folder + "/Quite a long name.text";
  ASSERT_EQ(fattest::Sh("touch -d '2001-02-03 04:05:06' " + fattest::Quote(file)), 0);
  const DisketteContents contents = Read("FOLD");
  EXPECT_EQ(contents.source.kind, DisketteSource::Kind::kFolder);
  EXPECT_FALSE(contents.source.volume.has_value());
  EXPECT_FALSE(contents.source.imageSize.has_value());
  std::map<std::string, std::string> longNames;
  for (const DisketteEntry& entry : contents.entries) {
    longNames[TrimRight(entry.name)] = entry.longName;
    if (entry.longName == "Quite a long name.text") {
      EXPECT_EQ(DosStamp(entry.date, entry.time), "2001-02-03 04:05:06");
    }
  }
  ASSERT_EQ(longNames.size(), 3u);
  EXPECT_EQ(longNames["UPPER.TXT"], "");
  EXPECT_EQ(longNames["LOWER.TXT"], "lower.txt");
  EXPECT_EQ(std::count_if(longNames.begin(), longNames.end(),
                          [](const auto& n) { return n.second == "Quite a long name.text"; }),
            1);
}

// A member as an archiver lists it.
struct ListedMember {
  std::string path;
  std::int64_t size = 0;
  std::int64_t compressed = 0;
  std::string method;
  std::string crc;    // hex as the archiver shows it
  std::string stamp;  // "YYYY-MM-DD HH:MM:SS", or empty when it shows none
  bool operator==(const ListedMember&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ListedMember& m) {
  return out << m.path << " " << m.size << "/" << m.compressed << " " << m.method << " " << m.crc
             << " " << m.stamp;
}

std::string Field(const std::string& block, const std::string& key) {
  const std::size_t at = block.find(key);
  if (at == std::string::npos) return {};
  const std::size_t start = block.find_first_not_of(' ', at + key.size());
  return block.substr(start, block.find('\n', start) - start);
}

// What `unzip -Z -v` says of each member.
std::vector<ListedMember> UnzipMembers(const std::string& zip) {
  const std::string text = ToolOutput("unzip -Z -v " + fattest::Quote(zip));
  std::vector<ListedMember> members;
  const std::regex block("Central directory entry #[0-9]+:\n-+\n\n  ([^\n]*)\n");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), block);
       it != std::sregex_iterator(); ++it) {
    const auto start = static_cast<std::size_t>(it->position());
    const std::size_t end = text.find("Central directory entry #", start + 1);
    const std::string fields = text.substr(start, end - start);
    ListedMember member;
    member.path = (*it)[1];
    member.size = std::stoll(Field(fields, "uncompressed size:"));
    member.compressed = std::stoll(Field(fields, "  compressed size:"));
    const std::string method = Field(fields, "compression method:");
    member.method = method == "deflated" ? "deflate" : method == "none (stored)" ? "store" : method;
    member.crc = Field(fields, "32-bit CRC value (hex):");
    // "2026 Dec 14 01:01:26"
    std::istringstream stamp(Field(fields, "file last modified on (DOS date/time):"));
    std::string year, month, day, time;
    stamp >> year >> month >> day >> time;
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char shown[32];
    std::snprintf(shown, sizeof shown, "%s-%02d-%02d %s", year.c_str(),
                  static_cast<int>(months.find(month) / 3 + 1), std::stoi(day), time.c_str());
    member.stamp = shown;
    members.push_back(member);
  }
  return members;
}

// What `lha v` says of each member (no time of day: it shows none).
std::vector<ListedMember> LhaMembers(const std::string& lzh) {
  const std::string text = ToolOutput("lha v " + fattest::Quote(lzh));
  std::vector<ListedMember> members;
  const std::regex line(
      R"(\[[a-zA-Z-]+\] +([0-9]+) +([0-9]+) +\S+ +-(\w+)- +([0-9a-f]{4}) +\w+ +[0-9]+ +[0-9:]+ (.*))");
  std::istringstream in(text);
  std::string row;
  while (std::getline(in, row)) {
    std::smatch m;
    if (!std::regex_match(row, m, line) || m[3] == "lhd") continue;
    members.push_back({m[5], std::stoll(m[2]), std::stoll(m[1]), m[3], m[4], ""});
  }
  return members;
}

// Archives with folders made by zip and jlha, on a FAT image: each member's
// stored path, sizes, method, CRC and (ZIP) date and time are the archiver's.
TEST_F(DisketteFactsTest, ArchiveMembersAreReadAsTheArchiversListThem) {
  const std::string work = temp / "arch";
  ASSERT_EQ(RunIn(temp.path(),
                  "mkdir -p arch/docs/deeper && cd arch && printf 'hello world hello world\\n' > "
                  "readme.txt && seq 1 3000 > docs/numbers.txt && echo x > 'docs/Long member "
                  "name.text' && seq 5 9 > docs/deeper/five.txt && zip -qr T.ZIP readme.txt docs "
                  "&& jlha a T.LZH readme.txt docs >/dev/null 2>&1"),
            0);
  const std::string image = MakeDisk(
      DriveKind::kFat, "arch.img",
      {"ARCH", {{"T.ZIP", ReadAll(work + "/T.ZIP")}, {"SUB/T.LZH", ReadAll(work + "/T.LZH")}}},
      1440);
  const DisketteContents contents = Read("ARCH", true);
  std::map<std::string, std::vector<ListedMember>> ours;
  for (const DisketteEntry& entry : contents.entries) {
    if (entry.archive < 0) continue;
    ASSERT_TRUE(entry.member.has_value());
    const MemberFacts& facts = *entry.member;
    ListedMember member{facts.storedPath, facts.size, facts.compressedSize, facts.method, "", ""};
    char crc[16];
    const bool zip = PathOnDiskette(contents, entry) == "\\T.ZIP";
    if (facts.headerCrc) std::snprintf(crc, sizeof crc, zip ? "%08x" : "%04x", *facts.headerCrc);
    member.crc = facts.headerCrc ? crc : "none";
    if (zip) {
      member.stamp = DosStamp(facts.date, facts.time);
    } else {
      std::replace(member.path.begin(), member.path.end(), '\\', '/');
    }
    ours[PathOnDiskette(contents, entry)].push_back(member);
  }
  const std::vector<ListedMember> zipped = UnzipMembers(work + "/T.ZIP");
  const std::vector<ListedMember> lzh = LhaMembers(work + "/T.LZH");
  ASSERT_EQ(zipped.size(), 6u);  // the folders' own entries too
  ASSERT_EQ(lzh.size(), 4u);
  EXPECT_EQ(ours["\\T.ZIP"], zipped);
  EXPECT_EQ(ours["\\SUB\\T.LZH"], lzh);
}

}  // namespace
}  // namespace qb::test
