/*
 * Picks, creates and resolves the program's home folder and builds paths inside it; MakeHome turns
 * a chosen home into the absolute path that ProgramPathIn and HomeFile then extend.
 */
#include "platform/home.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/host_path_resolver.h"

namespace qb {

std::string ChooseHome(std::string_view option, std::string_view quillboxHome,
                       std::string_view xdgDataHome, std::string_view home) {
  if (!option.empty()) return std::string(option);
  if (!quillboxHome.empty()) return std::string(quillboxHome);
  // A relative XDG_DATA_HOME falls through to the $HOME default.
  if (!xdgDataHome.empty() && xdgDataHome[0] == '/') {
    return std::string(xdgDataHome) + "/quillbox";
  }
  if (!home.empty()) return std::string(home) + "/.local/share/quillbox";
  return "";
}

int MakeHome(const std::string& dir, std::string& absolute) {
  if (dir.empty()) return ENOENT;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    std::error_code ec;
    // The path is created only when stat fails, then stat runs again so st describes the new
    // folder for the check below.
    std::filesystem::create_directories(dir, ec);
    if (ec) return ec.value();
    if (::stat(dir.c_str(), &st) != 0) return errno;
  }
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  char buffer[PATH_MAX];
  // realpath resolves links and relative parts, so a home given as "data" becomes a full path from
  // the working folder.
  if (::realpath(dir.c_str(), buffer) == nullptr) return errno;
  absolute = buffer;
  return 0;
}

std::string ProgramPathIn(const std::string& home) {
  if (!home.empty() && home.back() == '/') return home + "quillbox";
  return home + "/quillbox";
}

std::string HomeFile(std::string_view home, std::string_view name) {
  return ResolveHostPath(HomeJoined(home, name));
}

std::string HomeJoined(std::string_view home, std::string_view name) {
  std::string path(home);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace qb
