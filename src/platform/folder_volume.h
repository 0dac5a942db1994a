// A host folder seen as a DOS volume: 8.3 names (aliases for the others),
// DOS attributes, a label file, and nothing reachable outside the folder.
#pragma once

#include <dirent.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/drive_backend.h"

namespace qb {

class FolderVolume final : public Volume {
 public:
  enum class Kind {
    // A folder mapped to a drive letter: ".." and symlinks never lead out of
    // it, the label lives in its ".volume-label" file, and a folder without
    // any write bit in its mode is a write-protected diskette.
    kDrive,
    // The host file system from "/" or from the working directory ("."),
    // for host paths: names are used as given ("." and ".." included,
    // symlinks followed); only a name that is not there as given is looked
    // up case-insensitively (or as an alias) among the folder's entries.
    kHost,
  };

  // 0, or the code of a root that cannot be used.
  static int Open(const std::string& root, Kind kind, std::unique_ptr<FolderVolume>& volume);

  using Volume::List;
  int List(const DosPath& dir, std::vector<DirEntry>& entries, int& damaged) override;
  int Stat(const DosPath& path, DirEntry& entry) override;
  int OpenFile(const DosPath& file, std::unique_ptr<FileReader>& reader) override;
  int CreateFile(const DosPath& file, std::unique_ptr<FileWriter>& writer) override;
  int CreateEmptyFile(const DosPath& file) override;
  int DeleteFile(const DosPath& file) override;
  int ReadLabel(std::string& label) override;
  int WriteLabel(std::string_view label) override;
  int DeleteLabel() override;
  int FreeSpace(std::uint64_t& bytes) override;
  int Identity(VolumeIdentity& identity) override;

  // The host path that path names: the names that exist resolved as above,
  // from the first missing one on the rest taken as given.
  int HostPath(const DosPath& path, std::string& host);

  // One entry of a folder with the host name behind its DOS name.
  struct Node {
    std::string host;
    DirEntry entry;
    bool symlink = false;
    // Another entry of the folder shows under the same DOS name: the name
    // leads to this one, the first by host name, but cannot say which of
    // them is meant, so on a drive it opens and deletes neither, and in no
    // folder does it replace either. (The program's own files in its home
    // are opened by their exact names, or as the first.)
    bool shared = false;
  };

 private:
  FolderVolume(std::string root, std::string realRoot, Kind kind, bool noWriteBits)
      : root_(std::move(root)), kind_(kind), no_write_bits_(noWriteBits) {
    if (kind == Kind::kHost) {
      real_root_ = std::move(realRoot);
      write_protected_ = false;
    }
  }
  // The root with every link resolved; empty when it cannot be found.
  const std::string& RealRoot() const;
  bool WriteProtected() const;

  // A host name in a folder and the type readdir gives it.
  struct HostName {
    std::string name;
    unsigned char type;
  };
  // The host names a listing of the folder considers, sorted ("." and ".."
  // and the label file at a drive's root left out).
  int ReadHostNames(DIR* stream, bool atRoot, std::vector<HostName>& hosts) const;
  int ReadFolder(const std::string& dir, bool atRoot, std::vector<Node>& nodes) const;
  // The entry name names in dir. With only_folders the node tells no more
  // than its host name and whether it is a folder (enough on the way down).
  int Find(const std::string& dir, bool atRoot, const std::string& name, Node& node,
           bool onlyFolders = false) const;
  // host in the folder dir, open as dirfd; false when a listing leaves it out.
  bool MakeNode(int dirfd, const std::string& dir, const std::string& host, Node& node) const;
  int WalkFolders(const DosPath& path, std::size_t count, std::string& dir) const;
  // Resolves the folder of path's last name and that name (2 when missing).
  int FindLast(const DosPath& path, std::string& dir, Node& node) const;
  bool AtRoot(const std::string& dir) const;
  std::string LabelFile() const;

  std::string root_;
  Kind kind_;
  bool no_write_bits_;
  mutable std::optional<std::string> real_root_;
  mutable std::optional<bool> write_protected_;
};

}  // namespace qb
