/*
 * Quotes a path inside a message that must fit the standard message box. While the message is too
 * long, it drops leading folders one at a time behind "...", always keeping the drive or root
 * prefix.
 */
#include "command/fitted_path.h"

#include "ui/message_box.h"

namespace qb {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The part of path that is kept whatever is cut: "A:\", "/" or nothing.
std::size_t RootLength(std::string_view path) {
  if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) return 3;
  return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

}  // namespace

std::string FitPathInMessage(std::string_view path,
                             const std::function<std::string(std::string_view)>& message) {
  std::string shown = message(path);
  const std::size_t root = RootLength(path);
  // Worked case: "A:\X\Y\Z" becomes "A:\...\Y\Z" and then "A:\...\Z"; with no separator left, the
  // loop stops at that shortest form.
  for (std::size_t from = root; !FitsStandardMessageBox(shown);) {
    const std::size_t separator = path.find_first_of("\\/", from);
    if (separator == std::string_view::npos || separator + 1 >= path.size()) break;
    from = separator + 1;
    shown = message(std::string(path.substr(0, root)) + "..." + path[separator] +
                    std::string(path.substr(from)));
  }
  return shown;
}

}  // namespace qb
