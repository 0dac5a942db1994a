// The fields of the exports and of info: CSV cells and JSON strings of
// UTF-8 text, and the index's figures as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "index/index_records.h"

namespace qb {

// A CSV cell. One that a spreadsheet would take for a formula (a hostile
// image can name a member "=HYPERLINK(...)") starts with an apostrophe
// inside a quoted field, as the usual advice against CSV injection has it:
// the spreadsheet shows the text and runs nothing.
void AppendCsvText(std::string& out, std::string_view utf8);
// A JSON string, every character kept.
void AppendJsonText(std::string& out, std::string_view utf8);

// "YYYY-MM-DD HH:MM:SS" of a DOS date and time; empty when the date is no
// date (0, or a month or day 0).
std::string DosStampText(std::uint16_t date, std::uint16_t time);
void AppendDosStamp(std::string& out, std::uint16_t date, std::uint16_t time);
// The letters of "RHSA" whose bits are set, in that order.
std::string AttributeText(std::uint8_t attributes);
void AppendAttributes(std::string& out, std::uint8_t attributes);
// A number in decimal.
void AppendDecimal(std::string& out, std::int64_t value);
// "YYYY-MM-DD HH:MM:SS" UTC of nanoseconds or seconds since 1970.
std::string UtcText(std::int64_t seconds);

// The CRC-32 of hashes as 8 lowercase hex digits; empty when not known.
std::string Crc32Field(const Hashes& hashes);
// ,"crc32":...,"md5":...,"sha1":... (null for a digest not known).
void AppendJsonHashes(std::string& out, const Hashes& hashes);
// The same of the digests as text, each empty when not known.
void AppendJsonHashes(std::string& out, std::string_view crc32, std::string_view md5,
                      std::string_view sha1);

}  // namespace qb
