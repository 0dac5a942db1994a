// An owned host file descriptor with errno results, the one way the program
// reads and writes its own files (catalogs, settings, reports).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qb {

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // kCreate opens the file for reading and writing, creating it when it is
  // not there, and leaves what it holds.
  enum class Mode { kRead, kReadWrite, kCreateNew, kCreateTruncate, kCreate };
  // What the name must be for the open to succeed. A diskette image may be a
  // block device; a folder is opened only to flush its entries.
  enum class Kind { kPlainFile, kImage, kFolder };
  // The result of an open whose name is of another kind (a fifo, a socket,
  // a character device, or a folder where a file is meant).
  static constexpr int kWrongKind = EMEDIUMTYPE;
  // 0 or an errno value. Without follow_links a symlink as the last name
  // fails with ELOOP instead of being followed. The open itself never waits
  // (a fifo nobody writes would keep it waiting for ever); once the kind is
  // checked, reads and writes wait as usual.
  [[nodiscard]] int Open(const std::string& path, Mode mode, bool followLinks = true,
                         Kind kind = Kind::kPlainFile);
  // Opens a new file with no name in the folder dir for reading and writing
  // (O_TMPFILE): 0 or an errno value (EOPNOTSUPP and the like where the file
  // system has no such files).
  [[nodiscard]] int OpenUnnamed(const std::string& dir);
  // Gives the open file (an unnamed one) the name path, which must not
  // exist yet: 0 or an errno value.
  [[nodiscard]] int LinkTo(const std::string& path) const;
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Makes copy a second descriptor of this open file (sharing its offset and
  // its locks). 0 or an errno value.
  [[nodiscard]] int Duplicate(File& copy) const;

  // Reads exactly size bytes at offset; EIO-like short reads give ENODATA.
  [[nodiscard]] int ReadAt(std::int64_t offset, void* data, std::size_t size);
  // Reads up to size bytes at offset into count.
  [[nodiscard]] int ReadSomeAt(std::int64_t offset, void* data, std::size_t size,
                               std::size_t& count);
  // Writes all size bytes at offset.
  [[nodiscard]] int WriteAt(std::int64_t offset, const void* data, std::size_t size);
  [[nodiscard]] int Size(std::int64_t& size);
  [[nodiscard]] int Truncate(std::int64_t size);
  [[nodiscard]] int Sync();
  // Starts writing what was written so far to the disk without waiting for
  // it, so that a Sync later has less to wait for. Only a hint: a failure
  // here shows at that Sync.
  void StartWriteBack();
  [[nodiscard]] int Close();

 private:
  int fd_ = -1;
};

// Replaces `to` with `from` in one step (both in the same folder).
[[nodiscard]] int RenameFile(const std::string& from, const std::string& to);
// Renames from to the name to, which must not exist: EEXIST when it does,
// and then nothing changes.
[[nodiscard]] int RenameNoReplace(const std::string& from, const std::string& to);
[[nodiscard]] int RemoveFile(const std::string& path);
// The folder that holds what path names: everything before its last "/"
// ("/" for a name right under the root, "." for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace qb
