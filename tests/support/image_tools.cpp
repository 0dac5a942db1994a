/*
 * ToolFiles builds one record per file of a FAT image by joining three tool outputs. Walk recurses
 * through mdir listings and keys each file by its backslash short path. fiwalk's XML is matched by
 * long path for seconds, digests and byte runs, whose image bytes RunsCrc32 hashes. mattrib's
 * listing, also matched by long path, gives the attribute letters. Walk has to run first, since
 * the other two only fill in records it created. DosStamp and AttributeLetters put raw directory
 * fields into the same text forms, so they can be compared.
 */
#include "support/image_tools.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/fat_test_support.h"

namespace qb::test {

namespace {

std::string Trim(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  // The min keeps the erase inside the string when nothing is left but blanks, where
  // find_first_not_of gives npos; an all-blank field thus comes back empty.
  text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
  return text;
}

struct MdirLine {
  std::string shortName;  // upper-cased
  std::string shownName;  // as mdir shows the 8.3 name (its case flags applied)
  bool folder = false;
  std::int64_t size = 0;
  std::string date;  // YYYY-MM-DD
  int hour = 0;
  int minute = 0;
  std::string longName;
};

// The text of line from its column first (columns counted in characters:
// mdir writes names in UTF-8) for count columns; count npos for the rest.
std::string Columns(const std::string& line, std::size_t first, std::size_t count) {
  std::size_t column = 0;
  std::size_t begin = std::string::npos;
  std::size_t at = 0;
  for (; at < line.size(); ++at) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the column only advances on the
    // first byte of each; a two-byte letter takes one column.
    if ((static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) continue;  // inside a character
    if (column == first) begin = at;
    if (count != std::string::npos && column == first + count) break;
    ++column;
  }
  // A line shorter than first columns gives empty text.
  if (begin == std::string::npos) return {};
  return line.substr(begin, at - begin);
}

std::vector<MdirLine> MdirFolder(const std::string& image, const std::string& folder) {
  const std::string text = ToolOutput("mdir -a -i " + fattest::Quote(image) + " " +
                                      fattest::Quote("::" + folder) + " 2>/dev/null");
  std::vector<MdirLine> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Lines starting with a blank and the "Directory for" heading are not entries; the 13-byte
    // floor makes sure the name and extension columns exist.
    if (line.size() < 13 || line[0] == ' ' || line.rfind("Directory for", 0) == 0) continue;
    MdirLine entry;
    // The name is in columns 0 to 7 and the extension in 9 to 11, so "README   TXT" gives
    // "README.TXT", and a blank extension gives the name alone.
    const std::string name = Trim(Columns(line, 0, 8));
    const std::string ext = Trim(Columns(line, 9, 3));
    entry.shownName = ext.empty() ? name : name + "." + ext;
    entry.shortName = fattest::Upper(entry.shownName);
    // The dot entries are dropped so that Walk does not list a folder again or climb to its
    // parent.
    if (entry.shortName == "." || entry.shortName == "..") continue;
    std::istringstream rest(Columns(line, 12, std::string::npos));
    std::string size;
    std::string time;
    // After column 12 come the size (or <DIR>), the date and the time; a time of "14:05" splits at
    // the colon into hour 14 and minute 5.
    rest >> size >> entry.date >> time;
    entry.folder = size == "<DIR>";
    if (!entry.folder) entry.size = std::stoll(size);
    entry.hour = std::stoi(time.substr(0, time.find(':')));
    entry.minute = std::stoi(time.substr(time.find(':') + 1));
    std::string remainder;
    std::getline(rest, remainder);
    // Whatever follows the time is the long name column, empty when the entry has none.
    entry.longName = Trim(remainder);
    lines.push_back(std::move(entry));
  }
  return lines;
}

void Walk(const std::string& image, const std::string& shortFolder, const std::string& longFolder,
          std::map<std::string, ToolFile>& files) {
  // The root is listed as "/", while an empty shortFolder makes child paths such as "/SUB".
  for (const MdirLine& line : MdirFolder(image, shortFolder.empty() ? "/" : shortFolder)) {
    const std::string shown = line.longName.empty() ? line.shownName : line.longName;
    const std::string longPath = longFolder.empty() ? shown : longFolder + "/" + shown;
    if (line.folder) {
      // The recursion lists the subfolder by its short name, which is how mdir addresses it, but
      // carries the long path that fiwalk and mattrib key by.
      Walk(image, shortFolder + "/" + line.shortName, longPath, files);
      continue;
    }
    ToolFile file;
    file.shortPath = shortFolder + "/" + line.shortName;
    for (char& c : file.shortPath) {
      // "/SUB/FILE.TXT" becomes "\SUB\FILE.TXT".
      if (c == '/') c = '\\';
    }
    file.longPath = longPath;
    file.longName = line.longName;
    file.size = line.size;
    char minutes[32];
    // The stamp goes only to the minute here; ToolFiles adds the seconds later.
    std::snprintf(minutes, sizeof minutes, "%s %02d:%02d", line.date.c_str(), line.hour,
                  line.minute);
    file.stamp = minutes;  // the seconds come from fiwalk
    files[file.shortPath] = file;
  }
}

// What fiwalk says of a file beyond mdir.
struct FiwalkFile {
  std::string time;  // "2026-12-14T00:59:20"
  std::string md5;
  std::string sha1;
  std::vector<std::string> runs;
};

// The text of the first <tag ...>text</tag> in xml[from, to).
std::string Element(const std::string& xml, const std::string& open, std::size_t from,
                    std::size_t to) {
  const std::size_t at = xml.find(open, from);
  // A tag found at or past to belongs to a later file object, so it counts as absent.
  if (at == std::string::npos || at >= to) return "";
  // The value runs from just after the tag's closing '>' up to the next '<'.
  const std::size_t value = xml.find('>', at) + 1;
  return xml.substr(value, xml.find('<', value) - value);
}

// fiwalk's facts of every file by path ("Sub/Long File Name.txt").
std::map<std::string, FiwalkFile> FiwalkFiles(const std::string& image) {
  const std::string xml = ToolOutput("fiwalk -x " + fattest::Quote(image) + " 2>/dev/null");
  std::map<std::string, FiwalkFile> files;
  const std::regex run(
      "<byte_run file_offset='([0-9]+)' fs_offset='[0-9]+' img_offset='([0-9]+)' "
      "len='([0-9]+)'/>");
  std::size_t at = 0;
  while ((at = xml.find("<filename>", at)) != std::string::npos) {
    const std::size_t end = xml.find("</filename>", at);
    // 10 is the length of "<filename>".
    const std::string name = xml.substr(at + 10, end - at - 10);
    const std::size_t objectEnd = xml.find("</fileobject>", end);
    FiwalkFile file;
    // Every element is looked for only between this file's name and the end of its file object, so
    // a missing tag does not pick up the next file's.
    const std::string time = Element(xml, "<mtime", end, objectEnd);
    // Only the date and time to the second are kept; anything after the first 19 characters is
    // dropped.
    if (!time.empty()) file.time = time.substr(0, 19);
    file.md5 = Element(xml, "<hashdigest type='md5'", end, objectEnd);
    file.sha1 = Element(xml, "<hashdigest type='sha1'", end, objectEnd);
    const std::string object = xml.substr(end, objectEnd - end);
    for (auto r = std::sregex_iterator(object.begin(), object.end(), run);
         r != std::sregex_iterator(); ++r) {
      // fs_offset is matched but not kept.
      file.runs.push_back((*r)[1].str() + " " + (*r)[2].str() + " " + (*r)[3].str());
    }
    files[name] = std::move(file);
    at = end;
  }
  return files;
}

// The CRC-32 of the bytes at runs of image, as 8 hex digits.
std::string RunsCrc32(const std::string& image, const std::vector<std::string>& runs) {
  std::ifstream in(image, std::ios::binary);
  // crc32(0, Z_NULL, 0) gives the starting value; feeding each run's bytes into the running crc
  // gives the CRC of all runs joined in fiwalk's order.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  for (const std::string& text : runs) {
    std::istringstream fields(text);
    std::uint64_t fileOffset = 0, imageOffset = 0, length = 0;
    fields >> fileOffset >> imageOffset >> length;
    std::string bytes(length, '\0');
    in.seekg(static_cast<std::streamoff>(imageOffset));
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(length));
  }
  char hex[9];
  // The value is padded to 8 digits, so 0x1a2b gives "00001a2b".
  std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(crc));
  return hex;
}

// mattrib -/'s letters by path ("Sub/Long File Name.txt").
std::map<std::string, std::string> MattribLetters(const std::string& image) {
  const std::string text = ToolOutput("mattrib -/ -i " + fattest::Quote(image) + " ::");
  std::map<std::string, std::string> letters;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t path = line.find("::/");
    if (path == std::string::npos) continue;
    const std::string flags = line.substr(0, path);
    std::string word;
    // The letters come out in RHSA order whatever mattrib's layout; flags holding A and R give
    // "RA".
    for (const char letter : std::string("RHSA")) {
      if (flags.find(letter) != std::string::npos) word += letter;
    }
    // Skipping "::/" leaves a path from the root without a leading slash, the way fiwalk names
    // files.
    letters[line.substr(path + 3)] = word;
  }
  return letters;
}

}  // namespace

std::string ToolOutput(const std::string& command) {
  std::string out;
  fattest::Sh(command, &out);
  return out;
}

std::map<std::string, ToolFile> ToolFiles(const std::string& image) {
  std::map<std::string, ToolFile> files;
  Walk(image, "", "", files);
  const auto fiwalk = FiwalkFiles(image);
  const auto letters = MattribLetters(image);
  for (auto& [path, file] : files) {
    const auto seen = fiwalk.find(file.longPath);
    const std::string time = seen == fiwalk.end() ? "" : seen->second.time;
    // fiwalk's stamp must agree with mdir's to the minute, else it is not taken.
    if (time.size() == 19 &&
        time.substr(0, 16) == file.stamp.substr(0, 10) + "T" + file.stamp.substr(11, 5)) {
      file.stamp = time.substr(0, 10) + " " + time.substr(11, 8);
    } else {
      // The unknown seconds are marked, which keeps the stamp 19 characters long.
      file.stamp += ":??";
    }
    if (seen != fiwalk.end()) {
      file.md5 = seen->second.md5;
      file.sha1 = seen->second.sha1;
      file.runs = seen->second.runs;
      // Without a fiwalk record, md5, sha1, crc32 and runs stay empty.
      file.crc32 = RunsCrc32(image, file.runs);
    }
    const auto attributes = letters.find(file.longPath);
    // "?" marks a file that mattrib did not list.
    file.attributes = attributes == letters.end() ? "?" : attributes->second;
  }
  return files;
}

std::string DosStamp(std::uint16_t date, std::uint16_t time) {
  char text[32];
  // The date packs the year since 1980, the month and the day in 7, 4 and 5 bits; the time packs
  // hour, minute and two-second units in 5, 6 and 5. A time of 28850 gives 14:05:36.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (date >> 9),
                (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return text;
}

std::string AttributeLetters(int attributes) {
  std::string letters;
  if (attributes & 1) letters += 'R';
  if (attributes & 2) letters += 'H';
  if (attributes & 4) letters += 'S';
  // Only bits 1, 2, 4 and 32 give letters, in the same RHSA order as MattribLetters; bits 8 and 16
  // give none.
  if (attributes & 32) letters += 'A';
  return letters;
}

}  // namespace qb::test
