// Shared pieces of the FAT tests: running the real FAT
// tools (mtools, dosfstools) on images, and reading their listings back.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/drive_backend.h"
#include "platform/fat_volume.h"
#include "support/temp_folder.h"

namespace qb::fattest {

inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs a shell command with the FAT tools' settings; its exit status, and
// its standard output in out.
inline int Sh(const std::string& command, std::string* out = nullptr) {
  const std::string full =
      "export MTOOLS_SKIP_CHECK=1 SOURCE_DATE_EPOCH=946684800 TZ=UTC; " + command;
  FILE* pipe = ::popen(full.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = ::pclose(pipe);
  if (out != nullptr) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a format command in which IMG stands for the image's path; 0 when it worked.
inline int FormatImage(std::string command, const std::string& image) {
  command.replace(command.find("IMG"), 3, Quote(image));
  return Sh(command + " >/dev/null 2>&1");
}

// A checksum of a file's bytes, to show an image unchanged.
inline std::string Checksum(const std::string& path) {
  std::string sum;
  Sh("sha256sum < " + Quote(path), &sum);
  return sum;
}

// Overwrites bytes of a file in place.
inline void Patch(const std::string& path, long offset, const std::string& bytes) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Le16Bytes(unsigned v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// Sets the 12-bit entry of cluster in every copy of the FAT (fats: the byte
// offset of each copy), keeping the neighbour that shares its bytes.
inline void SetFat12Entry(const std::string& image, std::initializer_list<long> fats,
                          unsigned cluster, unsigned value) {
  const std::string bytes = ReadAll(image);
  for (const long fat : fats) {
    const auto at = static_cast<std::size_t>(fat) + cluster * 3 / 2;
    unsigned pair = static_cast<unsigned char>(bytes[at]) |
                    (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8);
    pair = (cluster & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | value;
    Patch(image, static_cast<long>(at), Le16Bytes(pair));
  }
}

inline std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// One listed entry: "NAME.EXT size" or "NAME <DIR>".
using Listing = std::vector<std::vector<std::string>>;  // one list per directory

// What `mdir -a -/` shows, directory by directory in its order, with names
// in capitals (mtools shows names with lower-case flags in lower case).
inline Listing MdirListing(const std::string& image) {
  std::string text;
  Sh("mdir -a -/ -i " + Quote(image) + " ::", &text);
  Listing listing;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Directory for ", 0) == 0) {
      listing.emplace_back();
      continue;
    }
    if (listing.empty() || line.size() < 13 || line[0] == ' ' ||
        line.rfind("Total files", 0) == 0) {
      continue;
    }
    auto trim = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
    std::string name = trim(line.substr(0, 8));
    const std::string ext = trim(line.substr(9, 3));
    if (!ext.empty()) name += "." + ext;
    std::istringstream rest(line.substr(12));
    std::string size;
    rest >> size;
    listing.back().push_back(Upper(name) + " " + size);
  }
  return listing;
}

// The same walk over our volume: a directory, then each subdirectory in turn.
inline int OurListing(Volume& volume, const DosPath& dir, Listing& listing) {
  std::vector<DirEntry> entries;
  if (const int rc = volume.List(dir, entries)) return rc;
  listing.emplace_back();
  const std::size_t mine = listing.size() - 1;
  for (const DirEntry& e : entries) {
    const bool folder = (e.attribute & dos::kAttrDirectory) != 0;
    listing[mine].push_back(e.name + " " +
                            (folder ? std::string("<DIR>") : std::to_string(e.size)));
  }
  for (const DirEntry& e : entries) {
    if ((e.attribute & dos::kAttrDirectory) == 0 || e.name == "." || e.name == "..") continue;
    DosPath sub = dir;
    sub.push_back(e.name);
    if (const int rc = OurListing(volume, sub, listing)) return rc;
  }
  return 0;
}

// Free bytes from the trailer of mdir.
inline long long MtoolsFreeBytes(const std::string& image) {
  std::string text;
  Sh("mdir -a -i " + Quote(image) + " :: | grep 'bytes free' | tr -dc 0-9", &text);
  return text.empty() ? -1 : std::stoll(text);
}

// The label as `mlabel -s` shows it, trailing blanks dropped; empty for none.
inline std::string MtoolsLabel(const std::string& image) {
  std::string text;
  Sh("mlabel -s -i " + Quote(image) + " ::", &text);
  const std::string key = "Volume label is ";
  const auto at = text.find(key);
  if (at == std::string::npos) return "";
  std::string label = text.substr(at + key.size());
  label.erase(label.find_last_not_of(" \n") + 1);
  return label;
}

inline bool FsckClean(const std::string& image, std::string* report = nullptr) {
  return Sh("fsck.fat -n " + Quote(image) + " 2>&1", report) == 0;
}

// A file as mtools reads it from an image: its bytes and its time stamp
// (seconds since 1970, the tools reading DOS time as UTC), copied out with
// `mcopy -m` to the host file scratch.
struct MtoolsFile {
  bool found = false;
  std::string bytes;
  long long time = 0;
};
inline MtoolsFile MtoolsRead(const std::string& image, const std::string& path,
                             const std::string& scratch) {
  MtoolsFile file;
  std::filesystem::remove(scratch);
  if (Sh("mcopy -n -m -i " + Quote(image) + " " + Quote("::" + path) + " " + Quote(scratch) +
         " 2>/dev/null") != 0) {
    return file;
  }
  std::ifstream in(scratch, std::ios::binary);
  file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  struct stat st {};
  if (::stat(scratch.c_str(), &st) == 0) file.time = st.st_mtime;
  file.found = true;
  return file;
}

// The clusters of a file in chain order, as `mshowfat` lists them.
inline std::vector<unsigned> MtoolsClusters(const std::string& image, const std::string& path) {
  std::string text;
  Sh("mshowfat -i " + Quote(image) + " " + Quote("::" + path), &text);
  std::vector<unsigned> clusters;
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    const std::string range = text.substr(at + 1, text.find('>', at) - at - 1);
    const std::size_t dash = range.find('-');
    const unsigned first = static_cast<unsigned>(std::stoul(range.substr(0, dash)));
    const unsigned last = dash == std::string::npos
                              ? first
                              : static_cast<unsigned>(std::stoul(range.substr(dash + 1)));
    for (unsigned c = first; c <= last; ++c) clusters.push_back(c);
  }
  return clusters;
}

inline std::unique_ptr<Volume> Open(const std::string& image, int* code = nullptr) {
  std::unique_ptr<Volume> volume;
  const int rc = OpenFatVolume(image, volume);
  if (code != nullptr) *code = rc;
  return volume;
}

}  // namespace qb::fattest
