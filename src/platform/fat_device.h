// The bytes of a disk image file or block device, read and written only
// inside its bounds, with every failure turned into a DOS critical-error code.
//
// Every read also looks for bad sectors in what it reads, at no cost worth
// the name: a sector holding the filler flux-imaging tools write for one
// they could not read, and, when a block device fails a read, the sectors
// that fail again when each is read alone (the retry). Both read as data
// errors.
// What is found is kept for as long as the device is open (one diskette),
// with the sectors a decoded image marks bad.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bad_sectors.h"
#include "platform/fat_boot.h"
#include "platform/file.h"
#include "platform/unique_fd.h"

namespace qb {

class DecodedImage;

class FatDevice {
 public:
  // Opens the image for reading, and for writing too when writable is set.
  // 0, 21 when the path or the medium is missing, 19 when a write was asked
  // for and the image is write-protected, 31 for other failures.
  [[nodiscard]] int Open(const std::string& path, bool writable);
  // Reads the sectors of a decoded image instead of a file. Such an image
  // has no medium to write back to: every write is refused as
  // write-protected. The host numbers are those of the file it was decoded
  // from (they tell one diskette from another).
  void OpenDecoded(std::shared_ptr<const DecodedImage> image, std::uint64_t hostDevice = 0,
                   std::uint64_t hostInode = 0);

  // Reopens the same image for writing as well, keeping the window: 0, 19
  // when it is write-protected or kept read-only, 21 when it is gone or was
  // replaced.
  [[nodiscard]] int MakeWritable();
  bool writable() const { return writable_; }
  // Whether the sectors were decoded from another form (an archival or
  // compressed image): there is nothing to write them back to.
  bool decoded() const { return decoded_ != nullptr; }
  const DecodedImage* decodedImage() const { return decoded_.get(); }
  // From now on every write is refused as on a write-protected diskette.
  void KeepReadOnly() { readOnly_ = true; }
  bool keptReadOnly() const { return readOnly_; }
  // The host file or device opened: its device and inode numbers.
  std::uint64_t hostDevice() const { return hostDevice_; }
  std::uint64_t hostInode() const { return hostInode_; }
  // Bytes of the whole image or device.
  std::uint64_t size() const { return size_; }

  // Confines every later read and write to length bytes from base (a
  // partition); offsets are then counted from base.
  void Restrict(std::uint64_t base, std::uint64_t length);
  std::uint64_t base() const { return base_; }
  // Bytes readable from base: the window, cut at the end of the image.
  std::uint64_t length() const;

  // 0, 27 for bytes past the end, 23 for an unreadable sector (a bad one
  // but for a data error a decoded image holds the bytes of).
  [[nodiscard]] int Read(std::uint64_t offset, void* data, std::size_t size);
  // Writes into the part of the volume named by into, and nowhere else:
  // 0, 19 when write-protected, 27 when the bytes would reach outside into
  // or past the end, 29 for other failures.
  [[nodiscard]] int Write(const FatExtent& into, std::uint64_t offset, const void* data,
                          std::size_t size);
  // Pushes written bytes out to the medium: 0 or 29.
  [[nodiscard]] int Flush();

  // Takes the geometry of the volume found: the sector size bad sectors
  // are told in, and the tracks and heads that give their addresses where
  // a decoded image brought none.
  void UseGeometry(const FatGeometry& geometry);
  const SectorLayout& layout() const { return layout_; }
  // The bad sectors found so far, by offset in the whole image (a decoded
  // one: its sectors).
  const BadSectorList& badSectors() const { return bad_; }
  // Adds bad sectors found outside the device's reads (a scan of the image
  // file for the filler).
  void NoteBadSectors(const BadSectorList& found) { bad_.Add(found); }
  // How long the search for sectors that fail may take on this diskette in
  // all (a failing diskette takes seconds per sector); past it a failing
  // read fails at once and the list says the search was cut short.
  static constexpr std::chrono::milliseconds kSearchTime{60'000};
  void SetSearchTime(std::chrono::milliseconds time) { searchTime_ = time; }

 private:
  File file_;
  std::string path_;
  std::uint64_t size_ = 0;
  std::uint64_t base_ = 0;
  std::uint64_t window_ = UINT64_MAX;
  bool writable_ = false;
  bool readOnly_ = false;
  std::uint64_t hostDevice_ = 0;
  std::uint64_t hostInode_ = 0;
  std::shared_ptr<const DecodedImage> decoded_;

  // Closes nothing; forgets what the diskette opened last was.
  void ForgetDiskette();
  // Reads whole sectors of the image (at counts from its start), and the
  // sectors of a failed read one by one.
  [[nodiscard]] int ReadSectors(std::uint64_t at, std::uint8_t* data, std::size_t size);
  [[nodiscard]] int SearchFailing(std::uint64_t at, std::uint8_t* data, std::size_t size);
  // One read of the image file or device, through the test seam: 0 or an
  // errno value. Alone reads one sector past the system's cache where the
  // medium allows it.
  [[nodiscard]] int ReadMedium(std::uint64_t at, void* data, std::size_t size);
  [[nodiscard]] int ReadAlone(std::uint64_t at, void* data, std::size_t size);

  bool blockDevice_ = false;  // a drive: its failing reads are searched
  SectorLayout layout_;
  BadSectorList bad_;
  std::vector<std::uint8_t> scratch_;  // whole sectors around a read that cuts one
  std::chrono::milliseconds searchTime_ = kSearchTime;
  std::chrono::steady_clock::duration searched_{};
  // A block device opened anew to read single sectors past the cache,
  // which would fail a whole page for one bad sector.
  UniqueFd direct_;
  bool directTried_ = false;
};

}  // namespace qb
