/*
 * Writes the collection as one DFXML document. It opens with a metadata and creator preamble and a
 * list of the host paths of current disks. Then, for each current disk, it writes a
 * diskimageobject with the image's facts, its FAT volume if known, and the files found on it.
 * WriteCollectionDfxml reads an entry scan and the disk rows from the same view and merges them,
 * taking entries as they come, by disk order. WriteDiskHead leaves a volume element open for the
 * file objects, and WriteDiskTail closes it.
 */
#include "collection/dfxml_writer.h"

#include <cstdio>

#include "collection/xml_text.h"
#include "platform/content_hash.h"
#include "platform/cp437.h"
#include "platform/shown_path.h"

namespace qb {

namespace {

// Entries with this bit are given name_type "d", all others "r".
constexpr int kDirectoryAttribute = 0x10;

void Attribute(std::string& out, const char* name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendXmlText(out, value);
  out += '"';
}

// Numbers go through the text overload, so they pass through escaping too.
void Attribute(std::string& out, const char* name, std::int64_t value) {
  Attribute(out, name, std::to_string(value));
}

// Digests are appended as they are, without AppendXmlText.
void Digests(std::string& out, const char* indent, const Hashes& hashes) {
  if (!hashes.md5.empty()) {
    out += indent;
    out += "<hashdigest type=\"md5\">" + hashes.md5 + "</hashdigest>\n";
  }
  if (!hashes.sha1.empty()) {
    out += indent;
    out += "<hashdigest type=\"sha1\">" + hashes.sha1 + "</hashdigest>\n";
  }
}

void OptionalCrc(std::string& out, const char* name, const std::optional<std::uint32_t>& crc) {
  if (crc) Attribute(out, name, Crc32Text(*crc));
}

// The directory bit has no letter here; name_type shows it instead. For example, 0x21 gives "RA".
std::string AttributeLetters(std::uint8_t attributes) {
  std::string letters;
  const std::pair<int, char> bits[] = {{0x01, 'R'}, {0x02, 'H'}, {0x04, 'S'}, {0x20, 'A'}};
  for (const auto& [bit, letter] : bits) {
    if ((attributes & bit) != 0) letters += letter;
  }
  return letters;
}

// "SUB/FILE.TXT" from "\SUB\FILE.TXT": DFXML's paths, as fiwalk writes them.
std::string DfxmlPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) out += c == '\\' ? '/' : c;
  const std::size_t first = out.find_first_not_of('/');
  return first == std::string::npos ? std::string() : out.substr(first);
}

// The image as stored, with its digests and what the program knows of it.
void WriteDiskHead(std::string& out, const std::string& name, const IndexedDisk& disk) {
  out += "  <diskimageobject>\n    <qb:diskette";
  Attribute(out, "name", name);
  Attribute(out, "source", ShownHostPath(disk.sourcePath));
  Attribute(out, "kind", SourceKindName(disk.sourceKind));
  OptionalCrc(out, "crc32", disk.image.crc32);
  if (disk.decodedSize) Attribute(out, "decoded_size", *disk.decodedSize);
  OptionalCrc(out, "decoded_crc32", disk.decoded.crc32);
  if (!disk.decoded.md5.empty()) Attribute(out, "decoded_md5", disk.decoded.md5);
  if (!disk.decoded.sha1.empty()) Attribute(out, "decoded_sha1", disk.decoded.sha1);
  // The element closes itself unless bad sectors must be listed inside it.
  if (disk.badSectors.empty()) {
    out += "/>\n";
  } else {
    out += ">\n";
    for (const BadSector& bad : disk.badSectors) {
      out += "      <qb:bad_sector";
      Attribute(out, "cylinder", bad.cylinder);
      Attribute(out, "head", bad.head);
      Attribute(out, "sector", bad.sector);
      Attribute(out, "offset", bad.offset);
      out += "/>\n";
    }
    out += "    </qb:diskette>\n";
  }
  // With a known size, the whole image is one run from offset 0, carrying the image digests.
  if (disk.imageSize) {
    out += "    <byte_runs>\n      <byte_run img_offset=\"0\"";
    Attribute(out, "len", *disk.imageSize);
    out += ">\n";
    Digests(out, "        ", disk.image);
    out += "      </byte_run>\n    </byte_runs>\n";
  }
  // Left open: file objects go inside it with deeper indent, and WriteDiskTail closes it.
  if (disk.volume) {
    const FatVolumeFacts& v = *disk.volume;
    out += "    <volume offset=\"0\">\n      <partition_offset>0</partition_offset>\n";
    out += "      <sector_size>" + std::to_string(v.bytesPerSector) + "</sector_size>\n";
    // For example, 512 bytes per sector and 2 sectors per cluster give 1024.
    out += "      <block_size>" + std::to_string(v.bytesPerSector * v.sectorsPerCluster) +
           "</block_size>\n";
    out += "      <ftype_str>fat" + std::to_string(v.fatType) + "</ftype_str>\n";
  }
}

void WriteDiskTail(std::string& out, const IndexedDisk& disk) {
  if (disk.volume) {
    const FatVolumeFacts& v = *disk.volume;
    char serial[16];
    // The serial is shown as two hex halves, so 0x1A2B3C4D gives "1A2B-3C4D".
    std::snprintf(serial, sizeof serial, "%04X-%04X", static_cast<unsigned>(v.serial >> 16),
                  static_cast<unsigned>(v.serial & 0xFFFF));
    char media[8];
    std::snprintf(media, sizeof media, "%02X", static_cast<unsigned>(v.mediaByte & 0xFF));
    out += "      <qb:fat";
    Attribute(out, "total_sectors", v.totalSectors);
    Attribute(out, "sectors_per_cluster", v.sectorsPerCluster);
    Attribute(out, "media", media);
    Attribute(out, "serial", serial);
    Attribute(out, "oem", v.oemName);
    out += "/>\n    </volume>\n";
  }
  out += "  </diskimageobject>\n";
}

void WriteFile(std::string& out, const IndexedEntry& entry, bool inVolume) {
  // The indent follows whether WriteDiskHead opened a volume for this disk.
  const char* in = inVolume ? "      " : "    ";
  out += in;
  out += "<fileobject>\n";
  const std::string inner = std::string(in) + "  ";
  AppendXmlElement(out, inner.c_str(), "filename", DfxmlPath(entry.path));
  out += inner + "<name_type>" + ((entry.attributes & kDirectoryAttribute) != 0 ? "d" : "r") +
         "</name_type>\n";
  out += inner + "<filesize>" + std::to_string(entry.size) + "</filesize>\n";
  out += inner + "<alloc>1</alloc>\n";
  // An mtime is written only when the DOS fields decode to a real moment; a zero date has month 0
  // and gives none.
  if (const std::string time = DosDateTimeText(entry.dosDate, entry.dosTime); !time.empty())
    out += inner + "<mtime prec=\"2\">" + time + "</mtime>\n";
  if (!entry.runs.empty()) {
    out += inner + "<byte_runs>\n";
    for (const ByteRun& run : entry.runs) {
      out += inner + "  <byte_run";
      Attribute(out, "file_offset", run.fileOffset);
      // Both offsets are the image offset, since the volume is written at partition offset 0.
      Attribute(out, "fs_offset", run.imageOffset);
      Attribute(out, "img_offset", run.imageOffset);
      Attribute(out, "len", run.length);
      out += "/>\n";
    }
    out += inner + "</byte_runs>\n";
  }
  Digests(out, inner.c_str(), entry.hashes);
  out += inner + "<qb:entry";
  Attribute(out, "short_name", entry.shortName);
  if (!entry.longName.empty()) Attribute(out, "long_name", entry.longName);
  Attribute(out, "attributes", AttributeLetters(entry.attributes));
  if (entry.firstCluster) Attribute(out, "first_cluster", *entry.firstCluster);
  OptionalCrc(out, "crc32", entry.hashes.crc32);
  if (entry.onBadSector) Attribute(out, "bad", "1");
  out += "/>\n";
  out += in;
  out += "</fileobject>\n";
}

}  // namespace

// The date packs years since 1980 in bits 9–15, the month in bits 5–8 and the day in bits 0–4. The
// time packs the hour in bits 11–15, the minute in bits 5–10 and two-second units in bits 0–4. For
// example, time 0x7BBD gives 15:29:58.
std::string DosDateTimeText(std::uint16_t date, std::uint16_t time) {
  const int year = 1980 + (date >> 9);
  const int month = (date >> 5) & 0x0F;
  const int day = date & 0x1F;
  const int hour = time >> 11;
  const int minute = (time >> 5) & 0x3F;
  const int second = (time & 0x1F) * 2;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Leap years are those divisible by 4, except centuries that are not divisible by 400.
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // Any field out of range gives empty text. Five bits of two-second units reach 62, so 60 and 62
  // are refused.
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap ? 1 : 0) ||
      hour > 23 || minute > 59 || second > 59)
    return {};
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute,
                second);
  return text;
}

Result<DfxmlCount> WriteCollectionDfxml(IndexView& view, const std::vector<CatalogDisk>& disks,
                                        const DfxmlCreator& creator, ChunkSink sink) {
  // The scan first: its read is the one the disks are read in too, so both
  // see the index as it was at one moment.
  QB_TRY_ASSIGN(EntryScan scan, view.ScanEntries());
  QB_TRY_ASSIGN(const std::vector<DiskRows> rows, view.ReadDisks());
  TextOutput output(std::move(sink));
  std::string& out = output.text();
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dfxml";
  out += " xmlns=\"http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML\"\n";
  out += "  xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n";
  out += std::string("  xmlns:qb=\"") + kQuillBoxXmlNamespace + "\"\n  version=\"1.0\">\n";
  out += "  <metadata>\n    <dc:type>Disk Image Collection</dc:type>\n";
  AppendXmlElement(out, "    ", "dc:title", Cp437ToUtf8(creator.catalogName));
  out += "  </metadata>\n  <creator version=\"1.0\">\n    <program>QuillBox</program>\n";
  AppendXmlElement(out, "    ", "version", creator.programVersion);
  if (!creator.commandLine.empty() || !creator.startTime.empty()) {
    out += "    <execution_environment>\n";
    if (!creator.commandLine.empty())
      AppendXmlElement(out, "      ", "command_line", creator.commandLine);
    if (!creator.startTime.empty())
      AppendXmlElement(out, "      ", "start_time", creator.startTime);
    out += "    </execution_environment>\n";
  }
  out += "  </creator>\n";
  DfxmlCount count;
  bool anySource = false;
  // Only current disks with a host path are listed; the source element opens at the first such
  // disk and is absent when there is none.
  for (const DiskRows& r : rows) {
    if (r.state != DiskState::kCurrent || r.disk.sourcePath.empty()) continue;
    if (!anySource) out += "  <source>\n";
    anySource = true;
    AppendXmlElement(out, "    ", "image_filename", ShownHostPath(r.disk.sourcePath));
  }
  if (anySource) out += "  </source>\n";

  ScannedEntry entry;
  QB_TRY_ASSIGN(bool pending, scan.Next(entry));
  // K walks the disks in catalog order, up to the shorter of rows and disks. Current disks are
  // written and counted, while the others are only counted as left out.
  for (std::size_t k = 0; k < rows.size() && k < disks.size(); ++k) {
    const bool current = rows[k].state == DiskState::kCurrent;
    if (current) {
      WriteDiskHead(out, Cp437ToUtf8(disks[k].name), rows[k].disk);
      ++count.disks;
    } else {
      ++count.leftOut;
    }
    // Every scanned entry of a disk up to k is consumed, but one is written only when it is k's
    // own, k is current, and it is not a member. Entry carries over, so the first entry of a later
    // disk waits for its turn.
    while (pending && entry.order <= k) {
      if (current && entry.order == k && !entry.entry.member) {
        WriteFile(out, entry.entry, rows[k].disk.volume.has_value());
        ++count.files;
        QB_TRY(output.MaybeFlush());
      }
      QB_TRY_ASSIGN(pending, scan.Next(entry));
    }
    // Closes only what WriteDiskHead opened, which it did only for current disks.
    if (current) WriteDiskTail(out, rows[k].disk);
  }
  out += "</dfxml>\n";
  QB_TRY(output.Flush());
  return count;
}

}  // namespace qb
