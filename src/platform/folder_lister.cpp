#include "platform/folder_lister.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_codes.h"
#include "platform/dos_errors.h"
#include "platform/fat_dir.h"
#include "platform/file.h"
#include "platform/own_file_rule.h"
#include "platform/short_names.h"
#include "platform/temporary_file.h"
#include "platform/unique_fd.h"

namespace qb {

namespace {

constexpr std::uint32_t kMaxSize = 0xFFFFFFFFu;

std::string Join(const std::string& dir, const std::string& name) {
  return JoinHostPath(dir, name);
}

FileTime TimeOf(const struct stat& st) {
  return FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                  static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
}

// getxattr of a file in an open folder: one name looked up instead of the
// whole path. Kernels before 6.13 (and sandboxes that refuse unknown calls)
// lack getxattrat; then the path is used.
ssize_t GetXattrIn(int dirfd, const std::string& host, const std::string& path, const char* attr,
                   char* value, std::size_t size) {
  constexpr long kGetxattrat = 464;              // the same number on every architecture
  static std::atomic<bool> unsupported = false;  // reader threads share it
  if (!unsupported) {
    struct {
      std::uint64_t value;
      std::uint32_t size;
      std::uint32_t flags;
    } args{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size), 0};
    const long got = ::syscall(kGetxattrat, dirfd, host.c_str(), 0, attr, &args, sizeof args);
    if (got >= 0 || (errno != ENOSYS && errno != EPERM)) return got;
    unsupported = true;
  }
  return ::getxattr(path.c_str(), attr, value, size);
}

// The DOS attribute byte kept by Samba, Wine and DOS emulators: a hex text
// such as "0x21" at the start of user.DOSATTRIB (Samba puts binary data
// after its NUL). Nothing when absent or unreadable.
std::optional<int> DosAttribXattr(int dirfd, const std::string& host, const std::string& path) {
  constexpr const char* kName = "user.DOSATTRIB";
  // Most files have none: one call tells, and reads a short value at once.
  std::string value(256, '\0');
  ssize_t got = GetXattrIn(dirfd, host, path, kName, value.data(), value.size());
  if (got < 0 && errno == ERANGE) {
    const ssize_t size = GetXattrIn(dirfd, host, path, kName, nullptr, 0);
    if (size <= 0 || size > 4096) return std::nullopt;
    value.assign(static_cast<std::size_t>(size), '\0');
    got = GetXattrIn(dirfd, host, path, kName, value.data(), value.size());
  }
  if (got <= 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(got));
  value.resize(std::min(value.size(), value.find('\0')));
  if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) {
    return std::nullopt;
  }
  char* end = nullptr;
  const unsigned long bits = std::strtoul(value.c_str() + 2, &end, 16);
  if (end == value.c_str() + 2) return std::nullopt;
  return static_cast<int>(bits & 0xFF);
}

class FolderReader final : public FileReader {
 public:
  FolderReader(File file, std::uint32_t size, FileTime time)
      : file_(std::move(file)), size_(size), time_(time) {}
  int ReadAt(std::uint32_t offset, char* data, std::size_t size, std::size_t& count) override {
    return DosCodeFromErrno(file_.ReadSomeAt(offset, data, size, count));
  }
  std::uint32_t Size() const override { return size_; }
  FileTime Time() const override { return time_; }

 private:
  File file_;
  std::uint32_t size_;
  FileTime time_;
};

// Writes into a temporary file beside the target and renames it into place
// only when the whole file is there, so a failed copy never leaves a
// truncated file under the target's name (nor, killed, anything at all).
class FolderWriter final : public FileWriter {
 public:
  FolderWriter(std::unique_ptr<TemporaryFile> temp, std::string target,
               std::weak_ptr<ListedFolders> listed)
      : temp_(std::move(temp)), target_(std::move(target)), listed_(std::move(listed)) {}
  int Write(const char* data, std::size_t size) override {
    if (const int err = temp_->file().WriteAt(offset_, data, size)) {
      return DosCodeFromErrno(err, true);
    }
    offset_ += static_cast<std::int64_t>(size);
    return dos::kOk;
  }
  int Commit(const FileTime& time) override {
    File& file = temp_->file();
    const struct timespec times[2] = {{0, UTIME_NOW}, {time.seconds, time.nanoseconds}};
    if (::futimens(file.fd(), times) != 0) return DosCodeFromErrno(errno, true);
    const int err = temp_->PutInPlace(target_);
    // The volume, if it is still open, lists the folder anew.
    if (const auto listed = listed_.lock()) listed->clear();
    return DosCodeFromErrno(err, true);
  }

 private:
  std::unique_ptr<TemporaryFile> temp_;
  std::string target_;
  std::weak_ptr<ListedFolders> listed_;
  std::int64_t offset_ = 0;
};

// Around a write: its lookups list the folders as they are now, and the
// lookups after it list anew the folder it changed.
class ListingsForgotten {
 public:
  explicit ListingsForgotten(ListedFolders& listed) : listed_(listed) { listed_.clear(); }
  ~ListingsForgotten() { listed_.clear(); }
  ListingsForgotten(const ListingsForgotten&) = delete;
  ListingsForgotten& operator=(const ListingsForgotten&) = delete;

 private:
  ListedFolders& listed_;
};

}  // namespace

std::string JoinHostPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

namespace {

// A folder open for reading its entries; its descriptor serves the lookups
// of its entries, which then need not walk the whole path again.
class OpenFolder {
 public:
  explicit OpenFolder(const std::string& dir) : stream_(::opendir(dir.c_str())) {}
  ~OpenFolder() {
    if (stream_ != nullptr) ::closedir(stream_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  DIR* stream() const { return stream_; }
  int fd() const { return ::dirfd(stream_); }

 private:
  DIR* stream_;
};

// The DOS names of a folder's entries, given in host-name order with whether
// each is a folder: each its own ShortName, except that a folder whose name
// an entry before it already shows takes its alias, so that a path leads
// into every folder. A file keeps its own name even when another shares it:
// the catalog keeps file names, and a name must never pass to another file
// as files come and go.
std::vector<std::string> DosNames(const std::vector<std::string>& hosts,
                                  const std::vector<bool>& folders) {
  std::vector<std::string> names;
  names.reserve(hosts.size());
  std::unordered_set<std::string> shown;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    std::string name = ShortName(hosts[i]);
    if (folders[i] && shown.count(name) != 0) name = AliasName(hosts[i]);
    shown.insert(name);
    names.push_back(std::move(name));
  }
  return names;
}

// Whether access(W_OK) refuses with EACCES. The real owner of a file with
// its owner's write bit may write it; only others need ask.
bool WriteRefused(int dirfd, const std::string& host, const struct stat& st) {
  static const uid_t user = ::getuid();  // the program never changes it
  if (st.st_uid == user && (st.st_mode & S_IWUSR) != 0) return false;
  return ::faccessat(dirfd, host.c_str(), W_OK, 0) != 0 && errno == EACCES;
}

}  // namespace

bool FolderLister::MakeNode(int dirfd, const std::string& dir, const std::string& host,
                            Node& node) const {
  const std::string path = Join(dir, host);
  struct stat st {};
  if (::fstatat(dirfd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  node = Node{};
  node.host = host;
  if (S_ISLNK(st.st_mode)) {
    if (::stat(path.c_str(), &st) != 0 || !FollowsLink(path, st)) return false;
    node.symlink = true;
  }
  if (S_ISDIR(st.st_mode)) {
    node.entry.attribute = dos::kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    node.entry.attribute = dos::kAttrArchive;
    node.entry.size = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), kMaxSize));
    const bool noWriteBit = (st.st_mode & 0222) == 0;
    if (noWriteBit || WriteRefused(dirfd, host, st)) {
      node.entry.attribute |= dos::kAttrReadOnly;
    }
  } else {
    return false;  // sockets, fifos and devices are no files for DOS
  }
  std::uint32_t date = 0;
  std::uint32_t time = 0;
  ToDosTime(TimeOf(st), date, time);
  node.entry.date = static_cast<std::uint16_t>(date);
  node.entry.time = static_cast<std::uint16_t>(time);
  if (host[0] == '.' && host != "." && host != "..") node.entry.attribute |= dos::kAttrHidden;
  if (const auto bits = DosAttribXattr(dirfd, host, path)) {
    constexpr int kKept = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrArchive;
    node.entry.attribute = (node.entry.attribute & ~kKept) | (*bits & kKept);
  }
  return true;
}

int FolderLister::ReadHostNames(DIR* stream, bool atRoot, std::vector<HostName>& hosts) const {
  hosts.clear();
  if (stream == nullptr) {
    return errno == ENOENT || errno == ENOTDIR ? dos::kPathNotFound : DosCodeFromErrno(errno);
  }
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (LeavesOut(name, atRoot)) continue;
    hosts.push_back({name, entry->d_type});
  }
  if (errno != 0) return DosCodeFromErrno(errno);
  std::sort(hosts.begin(), hosts.end(),
            [](const HostName& a, const HostName& b) { return a.name < b.name; });
  return dos::kOk;
}

int FolderLister::ReadFolder(const std::string& dir, bool atRoot, std::vector<Node>& nodes) const {
  nodes.clear();
  const OpenFolder folder(dir);
  std::vector<HostName> hosts;
  if (const int rc = ReadHostNames(folder.stream(), atRoot, hosts)) return rc;
  std::vector<std::string> listed;
  std::vector<bool> folders;
  for (const HostName& host : hosts) {
    Node node;
    if (!MakeNode(folder.fd(), dir, host.name, node)) continue;
    listed.push_back(host.name);
    folders.push_back((node.entry.attribute & dos::kAttrDirectory) != 0);
    nodes.push_back(std::move(node));
  }
  const std::vector<std::string> names = DosNames(listed, folders);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    nodes[i].entry.name = names[i];
    // The host name is the long name wherever the DOS name is not it.
    if (names[i] != nodes[i].host && IsUtf8Text(nodes[i].host))
      nodes[i].entry.longName = nodes[i].host;
  }
  if (!atRoot) {
    struct stat st {};
    ::stat(dir.c_str(), &st);
    std::vector<Node> dots(2);
    dots[0].host = ".";
    dots[1].host = "..";
    for (Node& dot : dots) {
      dot.entry.name = dot.host;
      dot.entry.attribute = dos::kAttrDirectory;
    }
    nodes.insert(nodes.begin(), dots.begin(), dots.end());
  }
  return dos::kOk;
}

int FolderLister::ListNames(const std::string& dir, bool atRoot, const FolderNames*& names) const {
  if (const auto it = listed_->find(dir); it != listed_->end()) {
    names = &it->second;
    return dos::kOk;
  }
  const OpenFolder folder(dir);
  std::vector<HostName> hosts;
  if (const int rc = ReadHostNames(folder.stream(), atRoot, hosts)) return rc;
  // The short names need only the entries a listing shows: what readdir says
  // is a file or a folder is one; anything else is looked at as a listing
  // would.
  std::vector<std::string> listed;
  std::vector<bool> folders;
  std::vector<unsigned char> types;
  for (const HostName& host : hosts) {
    bool isFolder = host.type == DT_DIR;
    if (host.type == DT_LNK || host.type == DT_UNKNOWN) {
      Node candidate;
      if (!MakeNode(folder.fd(), dir, host.name, candidate)) continue;
      isFolder = (candidate.entry.attribute & dos::kAttrDirectory) != 0;
    } else if (host.type != DT_REG && host.type != DT_DIR) {
      continue;
    }
    listed.push_back(host.name);
    folders.push_back(isFolder);
    types.push_back(host.type);
  }
  const std::vector<std::string> dosNames = DosNames(listed, folders);
  std::vector<FolderNames::Listed> entries;
  entries.reserve(listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i)
    entries.push_back({std::move(listed[i]), dosNames[i], types[i], folders[i]});
  names = &listed_->insert_or_assign(dir, FolderNames(std::move(entries))).first->second;
  return dos::kOk;
}

int FolderLister::Find(const std::string& dir, bool atRoot, const std::string& name, Node& node,
                       bool onlyFolders) const {
  if (name.empty()) return dos::kFileNotFound;
  const FolderNames* names = nullptr;
  if (const int rc = ListNames(dir, atRoot, names)) return rc;
  std::optional<FolderNames::Match> match = names->ByName(name);
  if (!match) match = names->ByHost(name);
  if (!match) return dos::kFileNotFound;
  const FolderNames::Listed& found = (*names)[match->index];
  // The entry found is looked at now, in full: the listing may be older
  // than this lookup (a volume held for a whole read lists each folder
  // once), and what stands under the name may have gone, or become a link
  // leading out or a fifo, since. On the way down (onlyFolders) a folder
  // readdir vouched for needs only to be one still.
  const UniqueFd folder(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) {
    return errno == ENOENT || errno == ENOTDIR ? dos::kPathNotFound : DosCodeFromErrno(errno);
  }
  if (onlyFolders && found.type == DT_DIR) {
    struct stat st {};
    if (::fstatat(folder.get(), found.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(st.st_mode))
      return dos::kFileNotFound;
    node = Node{};
    node.host = found.host;
    node.entry.attribute = dos::kAttrDirectory;
  } else if (!MakeNode(folder.get(), dir, found.host, node) ||
             ((node.entry.attribute & dos::kAttrDirectory) != 0) != found.folder) {
    return dos::kFileNotFound;  // gone, or another kind of entry, since it was listed
  }
  node.entry.name = found.name;
  node.shared = match->shared;
  return dos::kOk;
}

int FolderLister::WalkFolders(const DosPath& path, std::size_t count, std::string& dir) const {
  dir = root_;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = path[i];
    if (StepWithoutListing(dir, name)) continue;
    Node node;
    const int rc = Find(dir, AtRoot(dir), name, node, true);
    if (rc == dos::kFileNotFound) return dos::kPathNotFound;
    if (rc != dos::kOk) return rc;
    if ((node.entry.attribute & dos::kAttrDirectory) == 0) return dos::kPathNotFound;
    dir = Join(dir, node.host);
  }
  return dos::kOk;
}

int FolderLister::FindLast(const DosPath& path, std::string& dir, Node& node) const {
  if (path.empty()) return dos::kFileNotFound;
  if (const int rc = WalkFolders(path, path.size() - 1, dir)) return rc;
  return Find(dir, AtRoot(dir), path.back(), node, false);
}

int FolderLister::List(const DosPath& path, std::vector<DirEntry>& entries, int& damaged) {
  entries.clear();
  damaged = 0;  // every host name has a DOS name (an alias where needed)
  std::string dir;
  if (const int rc = WalkFolders(path, path.size(), dir)) return rc;
  std::vector<Node> nodes;
  if (const int rc = ReadFolder(dir, AtRoot(dir), nodes)) return rc;
  for (Node& node : nodes) entries.push_back(std::move(node.entry));
  return dos::kOk;
}

int FolderLister::Stat(const DosPath& path, DirEntry& entry) {
  if (path.empty()) {
    struct stat st {};
    if (::stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos::kPathNotFound;
    entry = DirEntry{};
    entry.attribute = dos::kAttrDirectory;
    return dos::kOk;
  }
  std::string dir;
  Node node;
  if (const int rc = FindLast(path, dir, node)) return rc;
  entry = node.entry;
  return dos::kOk;
}

int FolderLister::OpenFile(const DosPath& path, std::unique_ptr<FileReader>& reader) {
  std::string dir;
  Node node;
  if (path.empty()) return dos::kAccessDenied;
  if (const int rc = FindLast(path, dir, node)) return rc;
  if (node.entry.attribute & dos::kAttrDirectory) return dos::kAccessDenied;
  if (node.shared && RefusesSharedNames()) return dos::kFileNotFound;
  File file;
  // A link checked by FollowsLink is followed; others as the kind says.
  const bool follow = node.symlink || OpensThroughLinks();
  if (const int err = file.Open(Join(dir, node.host), File::Mode::kRead, follow)) {
    // Replaced since it was listed by a link or by no file (a fifo).
    return err == ELOOP || err == File::kWrongKind ? dos::kFileNotFound : DosCodeFromErrno(err);
  }
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return DosCodeFromErrno(errno);
  const auto size = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), kMaxSize));
  reader = std::make_unique<FolderReader>(std::move(file), size, TimeOf(st));
  return dos::kOk;
}

bool FolderLister::IsOwnFile(const std::string& host) const {
  if (ownFiles_ == nullptr) return false;
  std::string own = ownFiles_->OwnFileAt(host);
  if (own.empty()) return false;
  if (refused_ != nullptr) *refused_ = std::move(own);
  return true;
}

int FolderLister::CreateFile(const DosPath& path, std::unique_ptr<FileWriter>& writer) {
  if (path.empty()) return dos::kAccessDenied;
  const ListingsForgotten forgotten(*listed_);
  std::string dir;
  if (const int rc = WalkFolders(path, path.size() - 1, dir)) return rc;
  Node node;
  std::string target;
  const int found = Find(dir, AtRoot(dir), path.back(), node, false);
  if (found == dos::kOk) {
    if (node.shared || (node.entry.attribute & (dos::kAttrDirectory | dos::kAttrReadOnly))) {
      return dos::kAccessDenied;
    }
    target = Join(dir, node.host);
  } else if (found == dos::kFileNotFound) {
    if (!AcceptsNewName(path.back())) return dos::kPathNotFound;
    // A DOS name is code page 437; host names are UTF-8.
    target = Join(dir, Cp437ToUtf8(path.back()));
    // Something DOS does not see holds the name (a link leading out, a
    // fifo): it is not ours to replace.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) return dos::kAccessDenied;
  } else {
    return found;
  }
  if (IsOwnFile(target)) return dos::kAccessDenied;
  if (WriteProtected()) return dos::kWriteProtected;
  auto temp = std::make_unique<TemporaryFile>();
  if (const int err = temp->Create(dir)) return DosCodeFromErrno(err, true);
  writer = std::make_unique<FolderWriter>(std::move(temp), std::move(target), listed_);
  return dos::kOk;
}

int FolderLister::CreateEmptyFile(const DosPath& path) {
  if (path.empty()) return dos::kAccessDenied;
  const ListingsForgotten forgotten(*listed_);
  std::string dir;
  if (const int rc = WalkFolders(path, path.size() - 1, dir)) return rc;
  Node node;
  const int found = Find(dir, AtRoot(dir), path.back(), node, false);
  if (found == dos::kOk) return dos::kAccessDenied;
  if (found != dos::kFileNotFound) return found;
  if (!AcceptsNewName(path.back())) return dos::kPathNotFound;
  const std::string target = Join(dir, Cp437ToUtf8(path.back()));
  if (IsOwnFile(target)) return dos::kAccessDenied;
  if (WriteProtected()) return dos::kWriteProtected;
  File file;
  const int err = file.Open(target, File::Mode::kCreateNew);
  if (err == EEXIST) return dos::kAccessDenied;
  return DosCodeFromErrno(err, true);
}

int FolderLister::DeleteFile(const DosPath& path) {
  const ListingsForgotten forgotten(*listed_);
  std::string dir;
  Node node;
  if (const int rc = FindLast(path, dir, node)) return rc;
  if (node.shared && RefusesSharedNames()) return dos::kFileNotFound;
  if (node.entry.attribute & (dos::kAttrDirectory | dos::kAttrReadOnly)) {
    return dos::kAccessDenied;
  }
  const std::string target = Join(dir, node.host);
  if (IsOwnFile(target)) return dos::kAccessDenied;
  if (WriteProtected()) return dos::kWriteProtected;
  return DosCodeFromErrno(RemoveFile(target), true);
}

int FolderLister::Identity(VolumeIdentity& identity) {
  struct stat st {};
  if (::stat(root_.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? dos::kNotReady : DosCodeFromErrno(errno);
  }
  identity = VolumeIdentity{static_cast<std::uint64_t>(st.st_dev),
                            static_cast<std::uint64_t>(st.st_ino), 0};
  return dos::kOk;
}

int FolderLister::FreeSpace(std::uint64_t& bytes) {
  struct statvfs vfs {};
  if (::statvfs(root_.c_str(), &vfs) != 0) return DosCodeFromErrno(errno);
  bytes = static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
  return dos::kOk;
}

}  // namespace qb
