#include "catalog/home_file.h"

#include "catalog/catalog_format.h"

namespace qb {

std::string ScratchCatalogFile(std::string_view home) { return HomeJoined(home, kTempCatalogName); }

}  // namespace qb
