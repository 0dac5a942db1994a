// The bytes of a disk image file or block device, read and written only
// inside its bounds, with every failure turned into a DOS critical-error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fat_boot.h"
#include "platform/file.h"

namespace qb {

class DecodedImage;

class FatDevice {
 public:
  // Opens the image for reading, and for writing too when writable is set.
  // 0, 21 when the path or the medium is missing, 19 when a write was asked
  // for and the image is write-protected, 31 for other failures.
  int Open(const std::string& path, bool writable);
  // Reads the sectors of a decoded image instead of a file. Such an image
  // has no medium to write back to: every write is refused as
  // write-protected. The host numbers are those of the file it was decoded
  // from (they tell one diskette from another).
  void OpenDecoded(std::shared_ptr<const DecodedImage> image, std::uint64_t hostDevice = 0,
                   std::uint64_t hostInode = 0);

  // Reopens the same image for writing as well, keeping the window: 0, 19
  // when it is write-protected or kept read-only, 21 when it is gone or was
  // replaced.
  int MakeWritable();
  bool writable() const { return writable_; }
  // Whether the sectors were decoded from another form (an archival or
  // compressed image): there is nothing to write them back to.
  bool decoded() const { return decoded_ != nullptr; }
  // From now on every write is refused as on a write-protected diskette.
  void KeepReadOnly() { read_only_ = true; }
  bool keptReadOnly() const { return read_only_; }
  // The host file or device opened: its device and inode numbers.
  std::uint64_t hostDevice() const { return host_device_; }
  std::uint64_t hostInode() const { return host_inode_; }
  // Bytes of the whole image or device.
  std::uint64_t size() const { return size_; }

  // Confines every later read and write to length bytes from base (a
  // partition); offsets are then counted from base.
  void Restrict(std::uint64_t base, std::uint64_t length);
  std::uint64_t base() const { return base_; }
  // Bytes readable from base: the window, cut at the end of the image.
  std::uint64_t length() const;

  // 0, 27 for bytes past the end, 23 for an unreadable sector.
  int Read(std::uint64_t offset, void* data, std::size_t size);
  // Writes into the part of the volume named by into, and nowhere else:
  // 0, 19 when write-protected, 27 when the bytes would reach outside into
  // or past the end, 29 for other failures.
  int Write(const FatExtent& into, std::uint64_t offset, const void* data, std::size_t size);
  // Pushes written bytes out to the medium: 0 or 29.
  int Flush();

 private:
  File file_;
  std::string path_;
  std::uint64_t size_ = 0;
  std::uint64_t base_ = 0;
  std::uint64_t window_ = UINT64_MAX;
  bool writable_ = false;
  bool read_only_ = false;
  std::uint64_t host_device_ = 0;
  std::uint64_t host_inode_ = 0;
  std::shared_ptr<const DecodedImage> decoded_;
};

}  // namespace qb
