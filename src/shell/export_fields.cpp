/*
 * Turns catalog and index values into the text of CSV cells and JSON strings: quoted and escaped
 * text, DOS stamps, attribute letters, decimals, UTC times and hash fields. Each is appended to a
 * caller's string so a row is built in one buffer; the functions returning strings wrap the
 * appending ones.
 */
#include "shell/export_fields.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "platform/content_hash.h"

namespace qb {

void AppendCsvText(std::string& out, std::string_view text) {
  // A first character from this set marks a formula; such text, or text with a comma, quote or
  // line break, is quoted with inner quotes doubled: =SUM(A1) becomes "'=SUM(A1)" and a"b becomes
  // "a""b".
  const bool formula =
      !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  if (!formula && text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  if (formula) out += '\'';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendJsonText(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string DosStampText(std::uint16_t date, std::uint16_t time) {
  std::string text;
  AppendDosStamp(text, date, time);
  return text;
}

void AppendDosStamp(std::string& out, std::uint16_t date, std::uint16_t time) {
  // Date bits 9 to 15 are years after 1980, 5 to 8 the month, 0 to 4 the day; time bits 11 to 15
  // are hours, 5 to 10 minutes, 0 to 4 two-second units, so a seconds field of 5 is written 10.
  const int month = (date >> 5) & 15;
  const int day = date & 31;
  if (month == 0 || day == 0) return;
  // Written digit by digit: it runs once for each of a million rows of an
  // export, where a formatted print cost more than the rest of the row.
  char text[] = "0000-00-00 00:00:00";
  const auto put = [&text](std::size_t at, int value, int digits) {
    for (int k = digits - 1; k >= 0; --k, value /= 10)
      text[at + static_cast<std::size_t>(k)] = static_cast<char>('0' + value % 10);
  };
  put(0, 1980 + (date >> 9), 4);
  put(5, month, 2);
  put(8, day, 2);
  put(11, time >> 11, 2);
  put(14, (time >> 5) & 63, 2);
  put(17, (time & 31) * 2, 2);
  out.append(text, sizeof text - 1);
}

std::string AttributeText(std::uint8_t attributes) {
  std::string letters;
  AppendAttributes(letters, attributes);
  return letters;
}

void AppendAttributes(std::string& out, std::uint8_t attributes) {
  // Bits 8 and 16 give no letter; 0x21 gives "RA".
  if (attributes & 1) out += 'R';
  if (attributes & 2) out += 'H';
  if (attributes & 4) out += 'S';
  if (attributes & 32) out += 'A';
}

void AppendDecimal(std::string& out, std::int64_t value) {
  // 24 bytes hold any int64 in decimal, the longest being 20 characters with its minus sign, so
  // to_chars has room.
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end.ptr);
}

std::string UtcText(std::int64_t seconds) {
  const auto moment = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // A time gmtime_r cannot convert gives an empty string.
  if (::gmtime_r(&moment, &parts) == nullptr) return {};
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

std::string Crc32Field(const Hashes& hashes) {
  return hashes.crc32 ? Crc32Text(*hashes.crc32) : std::string();
}

void AppendJsonHashes(std::string& out, const Hashes& hashes) {
  AppendJsonHashes(out, Crc32Field(hashes), hashes.md5, hashes.sha1);
}

void AppendJsonHashes(std::string& out, std::string_view crc32, std::string_view md5,
                      std::string_view sha1) {
  const auto field = [&out](std::string_view name, std::string_view value) {
    out += ",\"";
    out += name;
    out += "\":";
    if (value.empty()) {
      out += "null";
    } else {
      AppendJsonText(out, value);
    }
  };
  field("crc32", crc32);
  field("md5", md5);
  field("sha1", sha1);
}

}  // namespace qb
