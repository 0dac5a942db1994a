#include "catalog/home_file.h"

#include <array>

#include "catalog/catalog_format.h"
#include "platform/short_names.h"

namespace qb {

namespace {

// Every file the program keeps in its home, the first match wins: a new
// kind of file is one more row.
constexpr std::array kOwnFileNames = {
    OwnFileName{kTempCatalogName, false, "the scratch file of a rebuild"},
    OwnFileName{"*.QX7", true, "a database"},
    OwnFileName{kSettingsFileName, false, "QuillBox's settings file"},
    OwnFileName{kNewSettingsFileName, false, "QuillBox's settings file being saved"},
    OwnFileName{kReportFileName, false, "QuillBox's report file"},
    OwnFileName{"*.D##", false, "the name of a damaged database kept aside"},
    // The collection index beside each catalog, and the files SQLite keeps beside it.
    OwnFileName{"*.QXI", false, "the name of a database's index"},
    OwnFileName{"*.QXI-WAL", false, "the name of a database's index"},
    OwnFileName{"*.QXI-SHM", false, "the name of a database's index"},
    OwnFileName{"*.QXI-JOURNAL", false, "the name of a database's index"},
    // The record of which WAL is the index's own.
    OwnFileName{"*.QXI-WALID", false, "the name of a database's index"},
    // An index's journal files kept aside with it (NAME.QXI.D01-wal, ...).
    OwnFileName{"*.D##-WAL", false, "the name of an index's journal kept aside"},
    OwnFileName{"*.D##-SHM", false, "the name of an index's journal kept aside"},
    OwnFileName{"*.D##-JOURNAL", false, "the name of an index's journal kept aside"},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool Matches(std::string_view pattern, std::string_view name) {
  if (!pattern.empty() && pattern.front() == '*') {
    pattern.remove_prefix(1);
    // At least one character of base name before the rest.
    if (name.size() <= pattern.size()) return false;
    name.remove_prefix(name.size() - pattern.size());
  }
  if (name.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (pattern[i] == '#' ? !IsDigit(name[i])
                          : !SameFileName(name.substr(i, 1), pattern.substr(i, 1)))
      return false;
  }
  return true;
}

}  // namespace

const OwnFileName* FindOwnFileName(std::string_view name) {
  for (const OwnFileName& own : kOwnFileNames)
    if (Matches(own.pattern, name)) return &own;
  return nullptr;
}

std::string ScratchCatalogFile(std::string_view home) { return HomeJoined(home, kTempCatalogName); }

}  // namespace qb
