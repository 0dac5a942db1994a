#include "command/unreadable_notice.h"

#include "ui/message_box.h"

namespace qb {

std::string UnreadableNotice(std::string_view text, const std::vector<std::string>& places) {
  if (places.empty()) return std::string(text);
  const std::string more =
      places.size() > 1 ? " and " + std::to_string(places.size() - 1) + " more" : "";
  const auto notice = [&](const std::string& place) {
    return std::string(text) + "could not read " + place + more + ".";
  };
  const std::string& place = places.front();
  std::string shown = notice(place);
  // A place is the drive ("A:\") and folders, each ending in "\".
  const std::string drive = place.substr(0, 3);
  for (std::size_t from = 3; !FitsStandardMessageBox(shown);) {
    from = place.find('\\', from);
    if (from == std::string::npos || from + 1 >= place.size()) break;
    ++from;
    shown = notice(drive + "...\\" + place.substr(from));
  }
  return shown;
}

}  // namespace qb
