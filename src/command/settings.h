// The user's settings and their file "quillbox.cfg": one line of 18
// comma-separated fields (two quoted texts, sixteen 16-bit numbers), CR LF.
//
// The file is outside input: every value read from it is kept only inside
// the range the commands can set (colours 0-31 on 0-7, a data drive A: to
// P:, a background character 0-255, 1 to 992 lines per page body, report
// types 1-5, the archive option 0 or -1); any other falls back to its
// default. The catalog name is kept as read: the start-up checks it like
// every other catalog name (UnusableCatalogName), so it can say why it
// goes on with another catalog.
#pragma once

#include <string>
#include <string_view>

#include "catalog/home_file.h"
#include "ui/color_scheme.h"

namespace qb {

// The ranges of the values the commands set.
inline constexpr int kLastForeground = 31;  // 16-31 blink
inline constexpr int kLastBackground = 7;
inline constexpr int kLastReportType = 5;
// A printed page is 8 to 999 lines (its length is asked with three digits);
// 7 of them are not report lines (title, headings, gaps).
inline constexpr int kShortestPage = 8;
inline constexpr int kLongestPage = 999;
inline constexpr int kPageFrameLines = 7;

struct Settings {
  std::string catalogName = "SAMPLE.QX7";
  ColorScheme colors;
  std::string dataDrivePath = "A:\\";
  int backgroundChar = 178;
  int bodyLinesPerPage = 53;
  int reportType = 1;
  int zipFilenames = 0;  // 0 off; any other value (normally -1) on
  // Not stored: the page length users see and enter, bodyLinesPerPage + 7.
  int printLinesPerPage = 60;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The settings file's line, CR LF included.
std::string FormatSettings(const Settings& settings);

// Reads the fields from the text of a settings file. Reading stops early at
// the end of the text, at a number outside -32768..32767, or at a number
// field that is not an optional sign and digits (blanks around it allowed);
// the fields not read keep their defaults, except that an early stop makes
// backgroundChar 222, bodyLinesPerPage 53, reportType 1 and zipFilenames 0
// where they were not read. Values out of range then fall back to their
// defaults; the drive letter is upper-cased.
Settings ParseSettings(std::string_view text);

// The settings from home/quillbox.cfg; the defaults when there is no such
// file or it cannot be read.
Settings ReadSettings(const std::string& home);

// Writes home/quillbox.cfg; 0 or the errno of the failure. The new line is
// written beside the old file and then renamed over it, so a failure leaves
// the old settings in place.
[[nodiscard]] int WriteSettings(const std::string& home, const Settings& settings);

}  // namespace qb
