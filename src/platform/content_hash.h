// The digests a collection keeps of some bytes: CRC-32 (zlib), MD5 and SHA-1
// (OpenSSL's libcrypto), all three taken in one pass over the bytes, fed in
// pieces as they are read. Digests are lowercase hex, as DAT files and the
// collection index hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace qb {

struct ContentDigests {
  std::int64_t size = 0;  // bytes hashed
  std::uint32_t crc32 = 0;
  std::string md5;   // 32 hex digits
  std::string sha1;  // 40 hex digits
  bool operator==(const ContentDigests&) const = default;
};

// Used by one thread at a time; a thread per reader has its own.
class ContentHasher {
 public:
  // Fails only when libcrypto cannot give the digests (no memory, a
  // configuration that refuses MD5).
  static Result<ContentHasher> Make();

  ContentHasher(ContentHasher&& other) noexcept;
  ContentHasher& operator=(ContentHasher&& other) noexcept;
  ~ContentHasher();

  void Update(const void* data, std::size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The digests of everything given since Make or the last Finish; the
  // hasher is ready for new bytes afterwards.
  Result<ContentDigests> Finish();

 private:
  struct Contexts;
  explicit ContentHasher(std::unique_ptr<Contexts> contexts);
  std::unique_ptr<Contexts> contexts_;
};

class FillerScan;
struct HostFileStamp;

// The digests of a whole host file, read in large pieces through one open
// file; the error's code is an errno value (or 0 for a libcrypto failure).
// filler, when given, is fed the same bytes: a raw image's bad sectors are
// found in the same pass. read, when given, gets the stamp of the file read
// as it was once read whole: a caller that stamped the file before can tell
// whether these are the bytes it stamped.
Result<ContentDigests> HashFile(const std::string& path, FillerScan* filler = nullptr,
                                HostFileStamp* read = nullptr);

// "0a1b2c3d": a CRC-32 as 8 lowercase hex digits.
std::string Crc32Text(std::uint32_t crc);

}  // namespace qb
