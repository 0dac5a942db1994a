// A file on a FAT volume open for reading: its cluster chain walked once,
// every read checked against the chain and the volume's end.
#pragma once

#include <memory>
#include <vector>

#include "platform/drive_backend.h"
#include "platform/fat_boot.h"

namespace qb {

class FatDevice;

class FatFileReader final : public FileReader {
 public:
  // chain holds the file's clusters as far as they could be found;
  // chain_error is why it stops short (0 when it does not).
  FatFileReader(std::shared_ptr<FatDevice> device, const FatGeometry& geometry,
                std::vector<std::uint32_t> chain, int chainError, std::uint32_t size,
                FileTime time);

  [[nodiscard]] int ReadAt(std::uint32_t offset, char* data, std::size_t size,
                           std::size_t& count) override;
  std::uint32_t Size() const override { return size_; }
  FileTime Time() const override { return time_; }

 private:
  std::shared_ptr<FatDevice> device_;
  FatGeometry geometry_;
  std::vector<std::uint32_t> chain_;
  int chainError_;
  std::uint32_t size_;
  FileTime time_;
};

}  // namespace qb
