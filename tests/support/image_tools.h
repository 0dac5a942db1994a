// What the FAT tools of the system read from an image, file by file, for
// tests that hold the program's own reading against them: mdir for the 8.3
// paths, sizes, dates and long names, fiwalk for the seconds of each time
// stamp, the digests and where each file lies, mattrib for the attributes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qb::test {

struct ToolFile {
  std::string shortPath;  // "\SUB\FILE.TXT", as the catalog names it
  std::string longPath;   // "Sub/Long File Name.txt", as fiwalk names it
  std::string longName;   // mdir's long name column; empty when none
  std::int64_t size = 0;
  std::string stamp;       // "YYYY-MM-DD HH:MM:SS"
  std::string attributes;  // letters of "RHSA" the entry has, in that order
  std::string md5;         // fiwalk's digests of the contents
  std::string sha1;
  std::string crc32;  // 8 hex digits, of the bytes at fiwalk's runs in the image
  // fiwalk's byte runs, "file_offset img_offset len" each.
  std::vector<std::string> runs;
};

// Every file of the image (no folders), by short path.
std::map<std::string, ToolFile> ToolFiles(const std::string& image);

// "YYYY-MM-DD HH:MM:SS" of a DOS date and time.
std::string DosStamp(std::uint16_t date, std::uint16_t time);
// "RHSA" letters of DOS attribute bits.
std::string AttributeLetters(int attributes);

// A shell command's standard output (the FAT tools' settings apply).
std::string ToolOutput(const std::string& command);

}  // namespace qb::test
