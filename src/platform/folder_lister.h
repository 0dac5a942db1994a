// A host folder seen as a DOS volume: 8.3 names (aliases for the others),
// DOS attributes, listings, lookups and the file operations. What a folder
// lets through is its kind's policy: DriveFolder (a diskette folder mapped
// to a drive letter, nothing reachable outside it) and HostPathResolver
// (host paths, names as given) share everything else here.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/drive_backend.h"
#include "platform/folder_lister_names.h"

namespace qb {

class FolderLister : public Volume {
 public:
  using Volume::List;
  [[nodiscard]] int List(const DosPath& dir, std::vector<DirEntry>& entries, int& damaged) override;
  [[nodiscard]] int Stat(const DosPath& path, DirEntry& entry) override;
  [[nodiscard]] int OpenFile(const DosPath& file, std::unique_ptr<FileReader>& reader) override;
  [[nodiscard]] int CreateFile(const DosPath& file, std::unique_ptr<FileWriter>& writer) override;
  [[nodiscard]] int CreateEmptyFile(const DosPath& file) override;
  [[nodiscard]] int DeleteFile(const DosPath& file) override;
  [[nodiscard]] int FreeSpace(std::uint64_t& bytes) override;
  [[nodiscard]] int Identity(VolumeIdentity& identity) override;
  void ProtectOwnFiles(const OwnFileRule* rule, std::string* refused) override {
    ownFiles_ = rule;
    refused_ = refused;
  }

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

 protected:
  explicit FolderLister(std::string root) : root_(std::move(root)) {}

  // The kind's policy.
  // Whether dir is the top of the volume (its listing has no "." and "..").
  virtual bool AtRoot(const std::string& dir) const = 0;
  // Whether a listing leaves the entry name out ("." and ".." always are).
  virtual bool LeavesOut(const std::string& name, bool atRoot) const = 0;
  // Whether the link at path, leading to what target describes, shows as
  // the entry it leads to (else it shows as nothing).
  virtual bool FollowsLink(const std::string& path, const struct stat& target) const = 0;
  // Takes one name of a path from dir without a listing when the policy
  // allows: true when it did (dir then names the folder reached).
  virtual bool StepWithoutListing(std::string& dir, const std::string& name) const = 0;
  // Whether a name several entries show is refused for opening and deleting.
  virtual bool RefusesSharedNames() const = 0;
  // Whether a file is opened through a link not checked by FollowsLink.
  virtual bool OpensThroughLinks() const = 0;
  // Whether a new file may be created under name.
  virtual bool AcceptsNewName(const std::string& name) const = 0;
  virtual bool WriteProtected() const = 0;

  // The entry name names in dir. With onlyFolders the node tells no more
  // than its host name and whether it is a folder (enough on the way down).
  [[nodiscard]] virtual int Find(const std::string& dir, bool atRoot, const std::string& name,
                                 Node& node, bool onlyFolders) const;
  // host in the folder dir, open as dirfd; false when a listing leaves it out.
  bool MakeNode(int dirfd, const std::string& dir, const std::string& host, Node& node) const;
  const std::string& root() const { return root_; }

 private:
  // A host name in a folder and the type readdir gives it.
  struct HostName {
    std::string name;
    unsigned char type;
  };
  // The host names a listing of the folder considers, sorted; stream is
  // the folder just opened, none (with errno set) when it could not be.
  [[nodiscard]] int ReadHostNames(DIR* stream, bool atRoot, std::vector<HostName>& hosts) const;
  [[nodiscard]] int ReadFolder(const std::string& dir, bool atRoot, std::vector<Node>& nodes) const;
  // The names of dir's entries: as this volume listed them before, else
  // from a listing now. Writes through the volume forget every listing.
  [[nodiscard]] int ListNames(const std::string& dir, bool atRoot, const FolderNames*& names) const;
  [[nodiscard]] int WalkFolders(const DosPath& path, std::size_t count, std::string& dir) const;
  // Resolves the folder of path's last name and that name (2 when missing).
  [[nodiscard]] int FindLast(const DosPath& path, std::string& dir, Node& node) const;
  // True when host is one of the program's own files, which no write may
  // delete, replace or make; refused_ then names it.
  bool IsOwnFile(const std::string& host) const;

  std::string root_;
  // Shared with the writers this volume gives, whose new file is a change
  // of its folder's names.
  std::shared_ptr<ListedFolders> listed_ = std::make_shared<ListedFolders>();
  const OwnFileRule* ownFiles_ = nullptr;
  std::string* refused_ = nullptr;
};

// dir/name, with one slash between them.
std::string JoinHostPath(const std::string& dir, const std::string& name);

}  // namespace qb
