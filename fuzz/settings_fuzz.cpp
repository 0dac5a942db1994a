// The settings file reader over any text: no crash, and settings it read
// come back the same after a save and a new start.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalog/settings.h"
#include "fuzz_support.h"

namespace {

// The file has no way to write a quote or a line end inside a text, so such
// texts (only a hand-edited file can hold them) cannot survive a save.
bool Storable(std::string_view text) {
  return text.find_first_of("\"\r\n") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qb::Settings read = qb::ParseSettings(text);
  if (read.printLinesPerPage != read.bodyLinesPerPage + 7) qb::fuzz::Finding("page length");
  const std::string saved = qb::FormatSettings(read);
  if (Storable(read.catalogName) && Storable(read.dataDrivePath)) {
    if (!(qb::ParseSettings(saved) == read)) qb::fuzz::Finding("settings changed by a save");
  }
  return 0;
}
