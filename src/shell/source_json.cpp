/*
 * Appends one indexed disk's source record to out as a JSON object, with its keys in a fixed
 * order. Optional fields become null. Text goes through AppendJsonText and hashes through
 * AppendJsonHashes, so the nested image and decoded objects take their hash keys from that helper.
 */
#include "shell/source_json.h"

#include <cstdio>

#include "platform/shown_path.h"
#include "shell/export_fields.h"

namespace qb {

namespace {

// Number may be any type std::to_string accepts. An empty optional writes the literal null.
template <typename Number>
void AppendNumberOrNull(std::string& out, const std::optional<Number>& number) {
  out += number ? std::to_string(*number) : std::string("null");
}

}  // namespace

void AppendJsonSource(std::string& out, const IndexedDisk& disk) {
  out += "{\"path\":";
  AppendJsonText(out, ShownHostPath(disk.sourcePath));
  out += ",\"kind\":";
  AppendJsonText(out, SourceKindName(disk.sourceKind));
  out += ",\"image_size\":";
  AppendNumberOrNull(out, disk.imageSize);
  out += ",\"image_mtime\":";
  if (disk.imageMtimeNs) {
    // Divides nanoseconds into whole seconds and drops the fraction, so 1'500'000'000 becomes 1.
    AppendJsonText(out, UtcText(*disk.imageMtimeNs / 1'000'000'000));
  } else {
    out += "null";
  }
  out += ",\"volume\":";
  if (const auto& volume = disk.volume) {
    char serial[16];
    // Writes the serial as two 4-digit uppercase hex halves, so 0x12AB34CD becomes "12AB-34CD".
    std::snprintf(serial, sizeof serial, "%04X-%04X", volume->serial >> 16,
                  volume->serial & 0xFFFF);
    char media[8];
    // Masks to the low byte so that the media byte prints as two hex digits, for example "F0".
    std::snprintf(media, sizeof media, "%02X", volume->mediaByte & 0xFF);
    out += "{\"fat_type\":" + std::to_string(volume->fatType) +
           ",\"bytes_per_sector\":" + std::to_string(volume->bytesPerSector) +
           ",\"sectors_per_cluster\":" + std::to_string(volume->sectorsPerCluster) +
           ",\"total_sectors\":" + std::to_string(volume->totalSectors) + ",\"media_byte\":";
    AppendJsonText(out, media);
    out += ",\"serial\":";
    AppendJsonText(out, serial);
    out += ",\"oem_name\":";
    AppendJsonText(out, volume->oemName);
    out += '}';
  } else {
    out += "null";
  }
  out += ",\"read_time\":";
  AppendJsonText(out, UtcText(disk.readTime));
  out += ",\"program_version\":";
  AppendJsonText(out, disk.programVersion);
  out += disk.hashed ? ",\"hashed\":true" : ",\"hashed\":false";
  out += ",\"image\":{\"size\":";
  // image_size appears twice: at the top level and again as the image object's size.
  AppendNumberOrNull(out, disk.imageSize);
  AppendJsonHashes(out, disk.image);
  out += "},\"decoded\":";
  if (disk.decodedSize) {
    out += "{\"size\":" + std::to_string(*disk.decodedSize);
    AppendJsonHashes(out, disk.decoded);
    out += '}';
  } else {
    out += "null";
  }
  out += ",\"bad_sectors\":[";
  for (const BadSector& bad : disk.badSectors) {
    // Puts a comma before every element except the first, found by comparing addresses. An empty
    // list gives [].
    if (&bad != &disk.badSectors.front()) out += ',';
    out += "{\"cylinder\":" + std::to_string(bad.cylinder) +
           ",\"head\":" + std::to_string(bad.head) + ",\"sector\":" + std::to_string(bad.sector) +
           ",\"offset\":" + std::to_string(bad.offset) + '}';
  }
  out += "]}";
}

}  // namespace qb
