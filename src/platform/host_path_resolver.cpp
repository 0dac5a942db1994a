#include "platform/host_path_resolver.h"

#include <fcntl.h>

#include <algorithm>

#include "platform/dos_codes.h"
#include "platform/dos_errors.h"
#include "platform/unique_fd.h"

namespace qb {

std::unique_ptr<HostPathResolver> HostPathResolver::From(std::string_view path) {
  return std::make_unique<HostPathResolver>(!path.empty() && IsPathSeparator(path[0]) ? "/" : ".");
}

int HostPathResolver::ReadLabel(std::string& label) {
  label.clear();
  return dos::kNoMoreFiles;
}

int HostPathResolver::WriteLabel(std::string_view /*label*/) { return dos::kAccessDenied; }

int HostPathResolver::DeleteLabel() { return dos::kAccessDenied; }

bool HostPathResolver::StepWithoutListing(std::string& dir, const std::string& name) const {
  if (name != "." && name != "..") return false;
  if (name == "..") dir = JoinHostPath(dir, name);
  return true;
}

int HostPathResolver::Find(const std::string& dir, bool atRoot, const std::string& name, Node& node,
                           bool onlyFolders) const {
  if (!name.empty() && name.find('/') == std::string::npos) {
    // A folder that may only be passed through (no read bit) still leads on.
    const UniqueFd folder(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0 && MakeNode(folder.get(), dir, name, node)) {
      node.entry.name = name;
      return dos::kOk;
    }
  }
  return FolderLister::Find(dir, atRoot, name, node, onlyFolders);
}

int HostPathResolver::HostPath(const DosPath& path, std::string& host) {
  host = root();
  bool resolving = true;
  for (const std::string& name : path) {
    Node node;
    if (name == "." || name == ".." || !resolving) {
      host = JoinHostPath(host, name);
    } else if (Find(host, AtRoot(host), name, node, false) == dos::kOk) {
      host = JoinHostPath(host, node.host);
    } else {
      // What does not exist yet is taken as given, down to the last name.
      host = JoinHostPath(host, name);
      resolving = false;
    }
  }
  return dos::kOk;
}

std::string ResolveHostPath(std::string_view path) {
  std::string given(path);
  std::replace(given.begin(), given.end(), '\\', '/');
  // Whatever goes wrong on the way, the path is used as given.
  try {
    std::string host;
    if (HostPathResolver::From(path)->HostPath(SplitDosPath(path), host) != dos::kOk) return given;
    return host;
  } catch (...) {
    return given;
  }
}

}  // namespace qb
