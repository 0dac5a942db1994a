#include "command/unreadable_notice.h"

#include "command/fitted_path.h"

namespace qb {

std::string UnreadableNotice(std::string_view text, const std::vector<std::string>& places) {
  if (places.empty()) return std::string(text);
  const std::string more =
      places.size() > 1 ? " and " + std::to_string(places.size() - 1) + " more" : "";
  return FitPathInMessage(places.front(), [&](std::string_view place) {
    return std::string(text) + "could not read " + std::string(place) + more + ".";
  });
}

std::string BadSectorFilesText(std::size_t files) {
  return std::to_string(files) + (files == 1 ? " file" : " files") + " on bad sectors";
}

}  // namespace qb
