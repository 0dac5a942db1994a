// info: everything the index holds of one disk, as lines or as JSON.
#include <cstdio>
#include <string>

#include "command/command_io.h"
#include "platform/cp437.h"
#include "platform/short_names.h"
#include "platform/shown_path.h"
#include "platform/text.h"
#include "shell/export_fields.h"
#include "shell/index_reading.h"
#include "shell/shell_commands.h"
#include "shell/source_json.h"

namespace qb {

namespace {

// kAbsent falls out of the switch, so any value outside the three cases also reads "absent".
std::string_view StateName(DiskState state) {
  switch (state) {
    case DiskState::kCurrent: return "current";
    case DiskState::kStale: return "stale";
    case DiskState::kAbsent: break;
  }
  return "absent";
}

// Gives lowercase hex padded to 8 digits for a CRC-32 and 4 for a CRC-16. For example, 0x1a2b with
// crc32 false gives "1a2b".
std::string Hex(std::uint32_t value, bool crc32) {
  char text[16];
  std::snprintf(text, sizeof text, crc32 ? "%08x" : "%04x", value);
  return text;
}

// The header's CRC as the archivers show it: 8 digits for ZIP's CRC-32,
// 4 for the CRC-16 of the others.
std::string MemberCrc(const ArchiveMember& member) {
  // No header CRC gives an empty string, which the JSON writes as null.
  if (!member.headerCrc) return {};
  // ZIP is decided by the last four characters of the archive path in any case, so GAMES.zip gets
  // 8 digits and GAMES.ARJ gets 4.
  const bool zip = member.archivePath.size() >= 4 &&
                   UpperCased(member.archivePath.substr(member.archivePath.size() - 4)) == ".ZIP";
  return Hex(*member.headerCrc, zip);
}

void AppendSourceLines(std::string& out, const IndexedDisk& disk) {
  out += "source\t" + ShownHostPath(disk.sourcePath) + " (" +
         std::string(SourceKindName(disk.sourceKind)) + ")\n";
  // The image line appears only when the size is known. The modification time is kept in
  // nanoseconds and divided down to whole seconds for UtcText.
  if (disk.imageSize) {
    out += "image\t" + std::to_string(*disk.imageSize) + " bytes";
    if (disk.imageMtimeNs)
      out += ", modified " + UtcText(*disk.imageMtimeNs / 1'000'000'000) + " UTC";
    out += '\n';
  }
  if (const auto& v = disk.volume) {
    // The serial is shown as two 4-digit halves, so 0x12345678 reads 1234-5678. The media byte is
    // masked to one byte, and snprintf cuts the line at 200 characters.
    char line[200];
    std::snprintf(line, sizeof line,
                  "volume\tFAT%d, %d bytes per sector, %d sector(s) per cluster, %lld sectors, "
                  "media %02X, serial %04X-%04X, OEM \"%s\"\n",
                  v->fatType, v->bytesPerSector, v->sectorsPerCluster,
                  static_cast<long long>(v->totalSectors), v->mediaByte & 0xFF, v->serial >> 16,
                  v->serial & 0xFFFF, ShownText(v->oemName).c_str());
    out += line;
  }
  out += "read\t" + UtcText(disk.readTime) + " UTC by QuillBox " + ShownText(disk.programVersion) +
         "\n";
  // Image hashes are shown only when a SHA-1 is recorded.
  if (!disk.image.sha1.empty())
    out += "image hashes\tcrc32 " + Crc32Field(disk.image) + ", md5 " + disk.image.md5 + ", sha1 " +
           disk.image.sha1 + "\n";
  if (disk.decodedSize)
    out += "decoded\t" + std::to_string(*disk.decodedSize) + " bytes, crc32 " +
           Crc32Field(disk.decoded) + ", md5 " + disk.decoded.md5 + ", sha1 " + disk.decoded.sha1 +
           "\n";
  out += std::string("hashed\t") + (disk.hashed ? "yes" : "no") + "\n";
  out += "bad sectors\t" + std::to_string(disk.badSectors.size());
  // The first bad sector follows ": " and the rest ", ". The first is found by address, giving for
  // example "2: C0 H1 S3 @..., C0 H1 S4 @...".
  for (const BadSector& bad : disk.badSectors) {
    out += (&bad == &disk.badSectors.front() ? ": " : ", ") + std::string("C") +
           std::to_string(bad.cylinder) + " H" + std::to_string(bad.head) + " S" +
           std::to_string(bad.sector) + " @" + std::to_string(bad.offset);
  }
  out += '\n';
}

void AppendEntryLine(std::string& out, const IndexedEntry& entry) {
  const std::string date = DosStampText(entry.dosDate, entry.dosTime);
  // Archive members are indented two spaces and show compressed size, method and header CRC
  // instead of attributes, long name and hashes.
  if (entry.member) {
    out += "  " + ShownText(entry.path) + "\t" + std::to_string(entry.size) + "\t" + date + "\t" +
           std::to_string(entry.member->compressedSize) + " " + ShownText(entry.member->method) +
           " " + MemberCrc(*entry.member) + "\n";
    return;
  }
  out += ShownText(entry.path) + "\t" + std::to_string(entry.size) + "\t" + date + "\t" +
         AttributeText(entry.attributes) + "\t" + ShownText(entry.longName) + "\t" +
         Crc32Field(entry.hashes) + "\t" + entry.hashes.md5 + "\t" + entry.hashes.sha1 + "\t" +
         (entry.onBadSector ? "bad" : "") + "\n";
}

void AppendJsonEntry(std::string& out, const IndexedEntry& entry) {
  out += "\n {\"path\":";
  AppendJsonText(out, entry.path);
  out += ",\"short_name\":";
  AppendJsonText(out, entry.shortName);
  out += ",\"long_name\":";
  if (entry.longName.empty()) {
    out += "null";
  } else {
    AppendJsonText(out, entry.longName);
  }
  out += ",\"size\":" + std::to_string(entry.size) + ",\"date\":";
  const std::string date = DosStampText(entry.dosDate, entry.dosTime);
  if (date.empty()) {
    out += "null";
  } else {
    AppendJsonText(out, date);
  }
  out += ",\"attributes\":";
  AppendJsonText(out, AttributeText(entry.attributes));
  out += ",\"first_cluster\":";
  // The first cluster is null when the index holds none, as with archive members.
  out += entry.firstCluster ? std::to_string(*entry.firstCluster) : std::string("null");
  if (entry.member) {
    out += ",\"archive\":";
    AppendJsonText(out, entry.member->archivePath);
    out += ",\"compressed_size\":" + std::to_string(entry.member->compressedSize) + ",\"method\":";
    AppendJsonText(out, entry.member->method);
    out += ",\"crc\":";
    const std::string crc = MemberCrc(*entry.member);
    if (crc.empty()) {
      out += "null";
    } else {
      AppendJsonText(out, crc);
    }
  } else {
    out += ",\"archive\":null";
  }
  AppendJsonHashes(out, entry.hashes);
  out += entry.onBadSector ? ",\"bad\":true" : ",\"bad\":false";
  out += '}';
}

// The place of the disk named name (as typed, any case) in the catalog.
std::optional<std::size_t> DiskOrder(Catalog& catalog, const std::string& name) {
  // A name that code page 437 cannot hold matches no disk.
  const std::optional<std::string> typed = HostNameToCp437(name);
  if (!typed) return std::nullopt;
  // Both sides are upper-cased and stripped of trailing blanks, so "game1" finds "GAME1   ". The
  // first disk in catalog order wins.
  const std::string wanted = UpperCased(WithoutTrailingBlanks(*typed));
  const std::vector<DiskRecord>& disks = catalog.disks();
  for (std::size_t k = 0; k < disks.size(); ++k) {
    if (UpperCased(WithoutTrailingBlanks(disks[k].diskName)) == wanted) return k;
  }
  return std::nullopt;
}

}  // namespace

// Returns kShellOk only for a disk with current rows. An unknown disk or rows that are not current
// give kShellSome, while bad arguments or read failures give kShellError.
int ShellInfo(ShellSession& shell, const ShellOptions& options) {
  if (options.operands.size() != 1) {
    ShellProblem("info", options.operands.empty() ? "missing DISK" : "give one DISK");
    return kShellError;
  }
  if (Status opened = shell.OpenForReading(); !opened.ok()) {
    ShellProblem("info", opened.error().message);
    return kShellError;
  }
  const std::optional<std::size_t> order = DiskOrder(shell.catalog(), options.operands[0]);
  if (!order) {
    // A name not in the catalog is reported as kShellSome, not as an error.
    ShellProblem("info", "no disk " + options.operands[0] + " in the catalog");
    return kShellSome;
  }
  // The one disk's list is all the view needs: not the whole catalog's.
  Result<ShellIndexView> seen = OpenShellIndexView(shell, "info", order);
  if (!seen.ok()) {
    ShellProblem("info", MessageLine(seen.error().message));
    return kShellError;
  }
  // The view was opened for this one disk only, so its rows are at place 0.
  Result<DiskRows> read = seen->view->ReadDisk(0);
  if (!read.ok()) {
    TellReadFailure(shell, "info", read.error());
    return kShellError;
  }
  const DiskRows rows = std::move(read).value();
  const std::string name =
      Cp437ToUtf8(WithoutTrailingBlanks(shell.catalog().disks()[*order].diskName));
  const bool current = rows.state == DiskState::kCurrent;
  std::string out;
  if (options.Has("--json")) {
    out += "{\"disk\":";
    AppendJsonText(out, name);
    out += ",\"state\":";
    AppendJsonText(out, StateName(rows.state));
    out += ",\"source\":";
    // The source is written only for current rows. The JSON still lists whatever entries the rows
    // hold, while the text form lists them only when current.
    if (current) {
      AppendJsonSource(out, rows.disk);
    } else {
      out += "null";
    }
    out += ",\"files\":[";
    bool first = true;
    for (const IndexedEntry& entry : rows.entries) {
      if (!first) out += ',';
      first = false;
      AppendJsonEntry(out, entry);
    }
    out += "]}\n";
  } else {
    out += "disk\t" + name + "\nstate\t" + std::string(StateName(rows.state)) + "\n";
    if (current) {
      AppendSourceLines(out, rows.disk);
      for (const IndexedEntry& entry : rows.entries) AppendEntryLine(out, entry);
    }
  }
  std::fputs(out.c_str(), stdout);
  // The output is printed first. The problem is told after it, with the stale case noting that the
  // rows describe another list.
  if (!current) {
    ShellProblem(
        "info", "the index holds no current rows of disk " + name +
                    (rows.state == DiskState::kStale ? " (they describe another list of it)" : ""));
  }
  return current ? kShellOk : kShellSome;
}

}  // namespace qb
