// The host file system from "/" or from the working directory ("."), for
// host paths (restore targets, the program's own files): names are used as
// given ("." and ".." included, links followed); only a name that is not
// there as given is looked up case-insensitively (or as an alias) among
// the folder's entries. It has no label and is never write-protected.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/folder_lister.h"

namespace qb {

class HostPathResolver final : public FolderLister {
 public:
  explicit HostPathResolver(std::string root) : FolderLister(std::move(root)) {}
  // The resolver for a host path: from "/" when it starts with a separator,
  // else from the working directory.
  static std::unique_ptr<HostPathResolver> From(std::string_view path);

  [[nodiscard]] int ReadLabel(std::string& label) override;
  [[nodiscard]] int WriteLabel(std::string_view label) override;
  [[nodiscard]] int DeleteLabel() override;

  // The host path that path names: the names that exist resolved as above,
  // from the first missing one on the rest taken as given.
  [[nodiscard]] int HostPath(const DosPath& path, std::string& host);

 private:
  bool AtRoot(const std::string& dir) const override { return dir == "/"; }
  bool LeavesOut(const std::string& /*name*/, bool /*atRoot*/) const override { return false; }
  bool FollowsLink(const std::string& /*path*/, const struct stat& /*target*/) const override {
    return true;
  }
  bool StepWithoutListing(std::string& dir, const std::string& name) const override;
  bool RefusesSharedNames() const override { return false; }
  bool OpensThroughLinks() const override { return true; }
  bool AcceptsNewName(const std::string& /*name*/) const override { return true; }
  bool WriteProtected() const override { return false; }
  [[nodiscard]] int Find(const std::string& dir, bool atRoot, const std::string& name, Node& node,
                         bool onlyFolders) const override;
};

// The host file that a host path names, with a backslash taken as "/" and every
// name that is not there as given looked up case-insensitively (or as its
// 8.3 alias) in its folder; names not found at all stay as given. For the
// program's own files in its home ("quillbox.cfg", "*.QX7", "&&temp.QX7").
std::string ResolveHostPath(std::string_view path);

}  // namespace qb
