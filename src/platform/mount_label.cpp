/*
 * Finds the label of the file system mounted at a folder, using the mount table and the label
 * links. MountedLabel reads the table for the device behind that mount and resolves it with
 * RealPath. It then looks for the label link that resolves to the same device and turns the link's
 * unescaped name into a DOS label through LabelText. Any step that finds nothing gives an empty
 * label.
 */
#include "platform/mount_label.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/short_names.h"
#include "platform/text.h"

namespace qb {

namespace {

std::optional<std::string> RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  // Gives nullopt when the path does not resolve, such as a missing file or a dangling link.
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

// mountinfo writes blanks and a few other bytes as "\ooo".
std::string UnescapeOctal(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      // "\040" becomes a blank: the three characters after the backslash are read as octal, and
      // the index skips past them.
      out += static_cast<char>(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// udev names /dev/disk/by-label links with "\x20" for a blank and the like.
std::string UnescapeHex(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      // "\x20" becomes a blank. Both hex digits must be present, or the backslash is kept as
      // written.
      out += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// A label as DOS keeps it: code page 437, upper case, at most 11
// characters, no trailing blanks.
std::string LabelText(const std::string& utf8) {
  const auto cp = HostNameToCp437(utf8);
  return WithoutTrailingBlanks(std::string_view(UpperCased(cp ? *cp : utf8)).substr(0, 11));
}

std::string MountedLabel(const std::string& realRoot, const std::string& mountinfo,
                         const std::string& byLabel) {
  std::ifstream info(mountinfo);
  std::string line;
  std::string source;
  while (std::getline(info, line)) {
    std::istringstream fields(line);
    std::string id, parent, devno, root, mountPoint, word;
    if (!(fields >> id >> parent >> devno >> root >> mountPoint)) continue;
    // Optional fields run up to a lone "-", after which come the file-system type and the source.
    while (fields >> word && word != "-") {
    }
    std::string fstype, device;
    if (!(fields >> fstype >> device)) continue;
    // A later matching line replaces an earlier one, so the last mount listed at realRoot supplies
    // the source.
    if (root == "/" && UnescapeOctal(mountPoint) == realRoot) source = UnescapeOctal(device);
  }
  // A source that is not a path, such as a virtual file system's name, has no label link.
  if (source.empty() || source[0] != '/') return "";
  const auto device = RealPath(source);
  if (!device) return "";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(byLabel.c_str()), ::closedir);
  if (!dir) return "";
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Both sides are resolved paths. A dangling link yields nullopt and never matches, and the
    // first match wins.
    if (RealPath(byLabel + "/" + name) == device) return LabelText(UnescapeHex(name));
  }
  return "";
}

}  // namespace qb
