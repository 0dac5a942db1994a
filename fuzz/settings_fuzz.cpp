// The settings file reader over any text: no crash; settings it read come
// back the same after a save and a new start; and nothing it accepts leads
// outside the home or the drives: the data drive is a letter A to P with
// ":\", every number lies in the range its command can set, and a catalog
// name the start-up would open is a file right in the home.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "catalog/catalog_files.h"
#include "command/settings.h"
#include "fuzz_support.h"

namespace {

// The file has no way to write a quote or a line end inside a text, so such
// texts (only a hand-edited file can hold them) cannot survive a save.
bool Storable(std::string_view text) {
  return text.find_first_of("\"\r\n") == std::string_view::npos;
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

void CheckRanges(const qb::Settings& s) {
  const std::string& drive = s.dataDrivePath;
  if (drive.size() != 3 || drive[0] < 'A' || drive[0] > 'P' || drive[1] != ':' || drive[2] != '\\')
    qb::fuzz::Finding("a data drive that is no drive A: to P:");
  for (const qb::ColorPair& pair :
       {s.colors.menuPair, s.colors.dataPair, s.colors.dataHighlightPair, s.colors.dialogPair,
        s.colors.dialogHighlightPair, s.colors.menuHotKeyPair}) {
    if (!InRange(pair.foreground, 0, 31) || !InRange(pair.background, 0, 7))
      qb::fuzz::Finding("a colour out of range");
  }
  if (!InRange(s.backgroundChar, 0, 255)) qb::fuzz::Finding("a background that is no character");
  if (!InRange(s.bodyLinesPerPage, 1, 992)) qb::fuzz::Finding("a page length out of range");
  if (!InRange(s.reportType, 1, 5)) qb::fuzz::Finding("a report type out of range");
  if (s.zipFilenames != 0 && s.zipFilenames != -1)
    qb::fuzz::Finding("an archive option out of range");
}

// A name the start-up would open must name a file right in the home, as the
// host sees the path (a backslash counts as a folder separator there).
void CheckCatalogName(const std::string& name) {
  if (!qb::UnusableCatalogName(name).empty()) return;
  if (name.size() > 12 || name.find('\0') != std::string::npos)
    qb::fuzz::Finding("an accepted catalog name longer than 8.3 or with a NUL");
  std::string host = name;
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  const std::filesystem::path home("/quillbox-home");
  const std::filesystem::path file = (home / host).lexically_normal();
  if (file.parent_path() != home || file.filename() != host || host == "." || host == ".." ||
      host.find(':') != std::string::npos)
    qb::fuzz::Finding("an accepted catalog name leads outside the home");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qb::Settings read = qb::ParseSettings(text);
  if (read.printLinesPerPage != read.bodyLinesPerPage + 7) qb::fuzz::Finding("page length");
  CheckRanges(read);
  std::string name = read.catalogName;
  name.erase(name.find_last_not_of(' ') + 1);  // as the start-up takes it
  CheckCatalogName(name);
  const std::string saved = qb::FormatSettings(read);
  if (Storable(read.catalogName) && Storable(read.dataDrivePath)) {
    if (!(qb::ParseSettings(saved) == read)) qb::fuzz::Finding("settings changed by a save");
  }
  return 0;
}
