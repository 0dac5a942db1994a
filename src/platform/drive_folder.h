// A host folder mapped to a drive letter, seen as a diskette: ".." and
// links never lead out of it, links to folders are not walked, the label
// lives in its ".volume-label" file, new files take 8.3 names, and a folder
// without any write bit in its mode is a write-protected diskette.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/folder_lister.h"

namespace qb {

class DriveFolder final : public FolderLister {
 public:
  // 0, or the code of a root that cannot be used as a diskette.
  [[nodiscard]] static int Open(const std::string& root, std::unique_ptr<DriveFolder>& volume);

  DriveFolder(std::string root, bool noWriteBits)
      : FolderLister(std::move(root)), noWriteBits_(noWriteBits) {}

  [[nodiscard]] int ReadLabel(std::string& label) override;
  [[nodiscard]] int WriteLabel(std::string_view label) override;
  [[nodiscard]] int DeleteLabel() override;

 private:
  bool AtRoot(const std::string& dir) const override { return dir == root(); }
  bool LeavesOut(const std::string& name, bool atRoot) const override;
  bool FollowsLink(const std::string& path, const struct stat& target) const override;
  bool StepWithoutListing(std::string& dir, const std::string& name) const override;
  bool RefusesSharedNames() const override { return true; }
  bool OpensThroughLinks() const override { return false; }
  bool AcceptsNewName(const std::string& name) const override;
  bool WriteProtected() const override;

  // The root with every link resolved; empty when it cannot be found.
  const std::string& RealRoot() const;
  std::string LabelFile() const;

  bool noWriteBits_;
  mutable std::optional<std::string> realRoot_;
  mutable std::optional<bool> writeProtected_;
};

}  // namespace qb
