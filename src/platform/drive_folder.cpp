#include "platform/drive_folder.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/dos_codes.h"
#include "platform/dos_errors.h"
#include "platform/file.h"
#include "platform/mount_label.h"
#include "platform/short_names.h"
#include "platform/temporary_file.h"
#include "platform/text.h"

namespace qb {

namespace {

constexpr const char* kLabelFileName = ".volume-label";

std::optional<std::string> RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

bool Inside(const std::string& real, const std::string& realRoot) {
  if (real == realRoot) return true;
  if (realRoot == "/") return true;
  return real.size() > realRoot.size() && real.compare(0, realRoot.size(), realRoot) == 0 &&
         real[realRoot.size()] == '/';
}

bool IsPlainShortName(const std::string& name) {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'a' && c <= 'z')) return false;
  }
  return IsShortName(name);
}

}  // namespace

int DriveFolder::Open(const std::string& root, std::unique_ptr<DriveFolder>& volume) {
  volume.reset();
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? dos::kNotReady : DosCodeFromErrno(errno);
  }
  if (!S_ISDIR(st.st_mode)) return dos::kUnknownMedia;
  // The write-protect tab of a folder: no write bit at all in its mode
  // (which holds even for root), or a read-only mount (asked when needed).
  volume = std::make_unique<DriveFolder>(root, (st.st_mode & 0222) == 0);
  return dos::kOk;
}

// A volume is opened for every call of the DOS services: what only links,
// labels and writes need is found out when they need it.
const std::string& DriveFolder::RealRoot() const {
  if (!realRoot_) realRoot_ = RealPath(root()).value_or("");
  return *realRoot_;
}

bool DriveFolder::WriteProtected() const {
  if (!writeProtected_) {
    struct statvfs vfs {};
    writeProtected_ =
        noWriteBits_ || (::statvfs(root().c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0);
  }
  return *writeProtected_;
}

std::string DriveFolder::LabelFile() const { return JoinHostPath(root(), kLabelFileName); }

bool DriveFolder::LeavesOut(const std::string& name, bool atRoot) const {
  return atRoot && name == kLabelFileName;
}

bool DriveFolder::FollowsLink(const std::string& path, const struct stat& target) const {
  // Only links to files, and only inside the drive: links to folders are
  // not walked.
  if (!S_ISREG(target.st_mode)) return false;
  const auto real = RealPath(path);
  return real && !RealRoot().empty() && Inside(*real, RealRoot());
}

bool DriveFolder::StepWithoutListing(std::string& dir, const std::string& name) const {
  // A name already short, in capitals and plain ASCII, names the entry of
  // exactly that name: when that is a folder, no listing is needed to find it.
  if (!IsPlainShortName(name)) return false;
  const std::string host = JoinHostPath(dir, name);
  struct stat st {};
  if (::fstatat(AT_FDCWD, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
    return false;
  }
  dir = host;
  return true;
}

bool DriveFolder::AcceptsNewName(const std::string& name) const { return IsShortName(name); }

int DriveFolder::ReadLabel(std::string& label) {
  label.clear();
  File file;
  // Not followed: a link must not make the label come from outside.
  const int err = file.Open(LabelFile(), File::Mode::kRead, false);
  if (err == ENOENT || err == ELOOP || err == File::kWrongKind) {
    label = MountedLabel(RealRoot(), "/proc/self/mountinfo", "/dev/disk/by-label");
    return label.empty() ? dos::kNoMoreFiles : dos::kOk;
  }
  if (err != 0) return DosCodeFromErrno(err);
  char buffer[256];
  std::size_t count = 0;
  if (const int readErr = file.ReadSomeAt(0, buffer, sizeof buffer, count)) {
    return DosCodeFromErrno(readErr);
  }
  std::string line(buffer, count);
  line.resize(std::min(line.size(), line.find('\n')));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  label = LabelText(line);
  return label.empty() ? dos::kNoMoreFiles : dos::kOk;
}

int DriveFolder::WriteLabel(std::string_view label) {
  if (WriteProtected()) return dos::kWriteProtected;
  const std::string text = Cp437ToUtf8(WithoutTrailingBlanks(label.substr(0, 11))) + "\n";
  TemporaryFile temp;
  int err = temp.Create(root());
  if (err == 0) err = temp.file().WriteAt(0, text.data(), text.size());
  if (err == 0) err = temp.PutInPlace(LabelFile());
  return DosCodeFromErrno(err, true);
}

int DriveFolder::DeleteLabel() {
  if (WriteProtected()) return dos::kWriteProtected;
  const int err = RemoveFile(LabelFile());
  return err == ENOENT ? dos::kOk : DosCodeFromErrno(err, true);
}

}  // namespace qb
