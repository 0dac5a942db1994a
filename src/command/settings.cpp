#include "command/settings.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "catalog/home_file.h"
#include "platform/cleanup.h"
#include "platform/file.h"

namespace qb {

namespace {

// The settings line is short; anything past this is not read.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Splits the file into fields: each ends at a comma or a line end; blanks
// and line ends before a field are skipped; a field in double quotes is
// taken without them (up to the closing quote or the line end).
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : text_(text) {}

  bool Next(std::string& field) {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || IsLineEnd(text_[pos_]))) ++pos_;
    if (pos_ >= text_.size()) return false;
    field.clear();
    if (text_[pos_] == '"') {
      ++pos_;
      while (pos_ < text_.size() && text_[pos_] != '"' && !IsLineEnd(text_[pos_]))
        field += text_[pos_++];
      while (pos_ < text_.size() && text_[pos_] != ',' && !IsLineEnd(text_[pos_])) ++pos_;
    } else {
      while (pos_ < text_.size() && text_[pos_] != ',' && !IsLineEnd(text_[pos_]))
        field += text_[pos_++];
    }
    if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// An optional sign and digits, blanks around them allowed, inside the
// 16-bit range; anything else is no number.
std::optional<int> ParseInt16(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  const std::size_t digitsStart = i;
  std::int64_t value = 0;
  while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
    value = value * 10 + (field[i++] - '0');
    if (value > 32768) return std::nullopt;
  }
  if (i == digitsStart) return std::nullopt;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i != field.size()) return std::nullopt;
  if (negative) value = -value;
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<int>(value);
}

// The drive field names a data drive only as a letter A to P, ":" and "\\"
// (the letter in either case); anything else would turn the host's current
// folder, or another place, into the diskette.
std::optional<std::string> DrivePath(std::string_view field) {
  if (field.size() != 3 || field[1] != ':' || field[2] != '\\') return std::nullopt;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(field[0])));
  if (letter < 'A' || letter > 'P') return std::nullopt;
  return std::string(1, letter) + ":\\";
}

// Every value from the file is outside input: one outside the range the
// commands can set falls back to its default.
void KeepInRange(Settings& s) {
  const Settings defaults;
  const auto keep = [](int& value, int low, int high, int fallback) {
    if (value < low || value > high) value = fallback;
  };
  ColorPair* pairs[] = {&s.colors.menuPair,
                        &s.colors.dataPair,
                        &s.colors.dataHighlightPair,
                        &s.colors.dialogPair,
                        &s.colors.dialogHighlightPair,
                        &s.colors.menuHotKeyPair};
  const ColorPair* fallbacks[] = {&defaults.colors.menuPair,
                                  &defaults.colors.dataPair,
                                  &defaults.colors.dataHighlightPair,
                                  &defaults.colors.dialogPair,
                                  &defaults.colors.dialogHighlightPair,
                                  &defaults.colors.menuHotKeyPair};
  for (std::size_t k = 0; k < std::size(pairs); ++k) {
    keep(pairs[k]->foreground, 0, kLastForeground, fallbacks[k]->foreground);
    keep(pairs[k]->background, 0, kLastBackground, fallbacks[k]->background);
  }
  s.dataDrivePath = DrivePath(s.dataDrivePath).value_or(defaults.dataDrivePath);
  keep(s.backgroundChar, 0, 255, defaults.backgroundChar);
  keep(s.bodyLinesPerPage, kShortestPage - kPageFrameLines, kLongestPage - kPageFrameLines,
       defaults.bodyLinesPerPage);
  keep(s.reportType, 1, kLastReportType, defaults.reportType);
  // Any value but 0 means on; on is kept as -1, so that switching the
  // option flips it off again.
  if (s.zipFilenames != 0) s.zipFilenames = -1;
}

}  // namespace

std::string FormatSettings(const Settings& s) {
  const ColorScheme& c = s.colors;
  std::string line = "\"" + s.catalogName + "\"";
  for (const ColorPair* pair : {&c.menuPair, &c.dataPair, &c.dataHighlightPair, &c.dialogPair,
                                &c.dialogHighlightPair, &c.menuHotKeyPair}) {
    line += "," + std::to_string(pair->foreground) + "," + std::to_string(pair->background);
  }
  line += ",\"" + s.dataDrivePath + "\"";
  for (int value : {s.backgroundChar, s.bodyLinesPerPage, s.reportType, s.zipFilenames})
    line += "," + std::to_string(value);
  return line + "\r\n";
}

Settings ParseSettings(std::string_view text) {
  Settings s;
  // Markers for "not read": an early end replaces them below.
  s.backgroundChar = 0;
  s.bodyLinesPerPage = 0;
  s.reportType = 0;
  s.zipFilenames = 5;
  ColorScheme& c = s.colors;
  const std::array<int*, 18> numbers = {nullptr,
                                        &c.menuPair.foreground,
                                        &c.menuPair.background,
                                        &c.dataPair.foreground,
                                        &c.dataPair.background,
                                        &c.dataHighlightPair.foreground,
                                        &c.dataHighlightPair.background,
                                        &c.dialogPair.foreground,
                                        &c.dialogPair.background,
                                        &c.dialogHighlightPair.foreground,
                                        &c.dialogHighlightPair.background,
                                        &c.menuHotKeyPair.foreground,
                                        &c.menuHotKeyPair.background,
                                        nullptr,
                                        &s.backgroundChar,
                                        &s.bodyLinesPerPage,
                                        &s.reportType,
                                        &s.zipFilenames};

  FieldReader reader(text);
  std::string field;
  bool complete = true;
  for (std::size_t i = 0; i < numbers.size() && complete; ++i) {
    if (!reader.Next(field)) {
      complete = false;
    } else if (i == 0) {
      s.catalogName = field;
    } else if (i == 13) {
      s.dataDrivePath = field;
    } else if (std::optional<int> value = ParseInt16(field)) {
      *numbers[i] = *value;
    } else {
      complete = false;
    }
  }
  if (!complete) {
    if (s.bodyLinesPerPage == 0) s.bodyLinesPerPage = 53;
    if (s.reportType == 0) s.reportType = 1;
    if (s.zipFilenames == 5) s.zipFilenames = 0;
    if (s.backgroundChar == 0) s.backgroundChar = 222;
  }
  KeepInRange(s);
  s.printLinesPerPage = s.bodyLinesPerPage + 7;
  return s;
}

Settings ReadSettings(const std::string& home) {
  File file;
  if (file.Open(HomeFile(home, kSettingsFileName), File::Mode::kRead) != 0) return Settings{};
  std::string text(kMaxSettingsBytes, '\0');
  std::size_t count = 0;
  if (file.ReadSomeAt(0, text.data(), text.size(), count) != 0) return Settings{};
  text.resize(count);
  return ParseSettings(text);
}

int WriteSettings(const std::string& home, const Settings& settings) {
  const std::string path = HomeFile(home, kSettingsFileName);
  const std::string newPath = HomeFile(home, kNewSettingsFileName);
  const std::string line = FormatSettings(settings);
  File file;
  if (int err = file.Open(newPath, File::Mode::kCreateTruncate)) return err;
  int err = file.WriteAt(0, line.data(), line.size());
  if (err == 0) err = file.Sync();
  const int closeErr = file.Close();
  if (err == 0) err = closeErr;
  if (err == 0) err = RenameFile(newPath, path);
  if (err != 0) IgnoreCleanupResult(RemoveFile(newPath));
  return err;
}

}  // namespace qb
