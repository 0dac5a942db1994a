/*
 * Keeps a process-wide count of live OpenIndexMark objects for each file, keyed by device and
 * inode, in one map behind one mutex. IsOpenInThisProcess reads the same map, so a mark made on
 * any thread shows on every other until its last holder releases it.
 */
#include "index/open_indexes.h"

#include <map>
#include <mutex>
#include <utility>

namespace qb {

namespace {

using FileKey = std::pair<std::uint64_t, std::uint64_t>;

std::mutex& ListMutex() {
  static std::mutex mutex;
  return mutex;
}

// How many marks each file has.
std::map<FileKey, int>& OpenFiles() {
  static std::map<FileKey, int> files;
  return files;
}

}  // namespace

OpenIndexMark::OpenIndexMark(std::uint64_t device, std::uint64_t inode)
    : marked_(true), device_(device), inode_(inode) {
  const std::lock_guard<std::mutex> guard(ListMutex());
  // operator[] adds a zero count for a file not yet marked, so two marks of one file give 2, and
  // the file stays listed until both go.
  ++OpenFiles()[{device, inode}];
}

OpenIndexMark::~OpenIndexMark() { Release(); }

OpenIndexMark::OpenIndexMark(OpenIndexMark&& other) noexcept
    : marked_(std::exchange(other.marked_, false)), device_(other.device_), inode_(other.inode_) {}

OpenIndexMark& OpenIndexMark::operator=(OpenIndexMark&& other) noexcept {
  if (this != &other) {
    Release();
    marked_ = std::exchange(other.marked_, false);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

void OpenIndexMark::Release() {
  // A default or moved-from mark has marked_ false and touches nothing; the exchange also keeps a
  // second Release from counting down twice.
  if (!std::exchange(marked_, false)) return;
  const std::lock_guard<std::mutex> guard(ListMutex());
  auto found = OpenFiles().find({device_, inode_});
  // At zero the entry is erased, so count() in IsOpenInThisProcess finds only files with at least
  // one live mark.
  if (found != OpenFiles().end() && --found->second == 0) OpenFiles().erase(found);
}

bool IsOpenInThisProcess(std::uint64_t device, std::uint64_t inode) {
  const std::lock_guard<std::mutex> guard(ListMutex());
  return OpenFiles().count({device, inode}) != 0;
}

}  // namespace qb
