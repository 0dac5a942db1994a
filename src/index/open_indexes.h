// The index files this process has open with SQLite. A lock of SQLite's is
// how a program tells that another one has the index open (its journal is
// then live, not left over); the system never shows a process its own
// locks, so the process keeps this list for itself.
#pragma once

#include <cstdint>

namespace qb {

// Marks a file (device and inode) open for as long as it lives.
class OpenIndexMark {
 public:
  OpenIndexMark() = default;
  OpenIndexMark(std::uint64_t device, std::uint64_t inode);
  ~OpenIndexMark();
  OpenIndexMark(OpenIndexMark&& other) noexcept;
  OpenIndexMark& operator=(OpenIndexMark&& other) noexcept;
  OpenIndexMark(const OpenIndexMark&) = delete;
  OpenIndexMark& operator=(const OpenIndexMark&) = delete;

 private:
  void Release();
  bool marked_ = false;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// Whether a mark of this file lives in this process (any thread).
bool IsOpenInThisProcess(std::uint64_t device, std::uint64_t inode);

}  // namespace qb
