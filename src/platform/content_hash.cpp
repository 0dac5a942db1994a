/*
 * Takes CRC-32, MD5 and SHA-1 of a stream of bytes in one pass. ContentHasher keeps the three
 * running states behind a pointer: Make fetches the algorithms and starts the MD5 and SHA-1
 * contexts, Update feeds each slice to all three, and Finish turns them into hex text and starts
 * over. HashFile drives one hasher over a whole file, a chunk at a time, and hands the same chunks
 * to an optional FillerScan.
 */
#include "platform/content_hash.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bad_sectors.h"
#include "platform/file.h"
#include "platform/host_file_stamp.h"

namespace qb {

namespace {

// Each piece goes through the three digests in turn while it is still in the
// processor's cache.
constexpr std::size_t kSlice = 64 * 1024;
// HashFile reads the file in chunks of this size; Update then cuts each chunk into kSlice pieces.
constexpr std::size_t kFileChunk = 1024 * 1024;

// The algorithms, looked up once for the process (a lookup per file costs
// more than hashing a small one).
struct Algorithms {
  // EVP_MD_fetch gives null when libcrypto will not provide the algorithm; Make checks both
  // pointers before any use.
  EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  EVP_MD* sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
};
const Algorithms& TheAlgorithms() {
  // A function-local static is built once, on the first call, and that first build is guarded by
  // the language against a race between threads.
  static const Algorithms algorithms;
  return algorithms;
}

struct DigestContext {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  DigestContext() = default;
  ~DigestContext() { EVP_MD_CTX_free(context); }
  DigestContext(const DigestContext&) = delete;
  DigestContext& operator=(const DigestContext&) = delete;
};

// Two lowercase hex digits per byte, high half first: the byte 0xA7 becomes "a7", so a 16-byte MD5
// gives 32 characters.
std::string Hex(const unsigned char* bytes, unsigned size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(size * 2, '0');
  for (unsigned k = 0; k < size; ++k) {
    text[2 * k] = kDigits[bytes[k] >> 4];
    text[2 * k + 1] = kDigits[bytes[k] & 15];
  }
  return text;
}

Result<std::string> FinishDigest(EVP_MD_CTX* context, const EVP_MD* md) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  // The context is finalized and then started again with the same algorithm, so it is ready for
  // the next bytes; a failure of either step fails the digest.
  if (EVP_DigestFinal_ex(context, digest, &size) != 1 ||
      EVP_DigestInit_ex2(context, md, nullptr) != 1)
    return Fail(0, "the digest could not be taken");
  return Hex(digest, size);
}

}  // namespace

struct ContentHasher::Contexts {
  DigestContext md5;
  DigestContext sha1;
  // zlib's starting CRC value, as a call with no buffer returns it; Finish puts the CRC back to
  // it.
  uLong crc = crc32_z(0, nullptr, 0);
  std::int64_t size = 0;
  bool failed = false;  // an update failed: Finish says so
};

ContentHasher::ContentHasher(std::unique_ptr<Contexts> contexts) : contexts_(std::move(contexts)) {}
ContentHasher::ContentHasher(ContentHasher&& other) noexcept = default;
ContentHasher& ContentHasher::operator=(ContentHasher&& other) noexcept = default;
ContentHasher::~ContentHasher() = default;

Result<ContentHasher> ContentHasher::Make() {
  const Algorithms& algorithms = TheAlgorithms();
  auto contexts = std::make_unique<Contexts>();
  if (algorithms.md5 == nullptr || algorithms.sha1 == nullptr || contexts->md5.context == nullptr ||
      contexts->sha1.context == nullptr ||
      EVP_DigestInit_ex2(contexts->md5.context, algorithms.md5, nullptr) != 1 ||
      EVP_DigestInit_ex2(contexts->sha1.context, algorithms.sha1, nullptr) != 1)
    return Fail(0, "MD5 and SHA-1 are not available from libcrypto");
  return ContentHasher(std::move(contexts));
}

void ContentHasher::Update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  Contexts& c = *contexts_;
  // Each piece of at most kSlice bytes goes through CRC, MD5 and SHA-1 before the next piece is
  // taken, e.g. 150 KiB goes as 64, 64 and 22 KiB.
  for (std::size_t done = 0; done < size;) {
    const std::size_t slice = std::min(kSlice, size - done);
    c.crc = crc32_z(c.crc, bytes + done, slice);
    if (EVP_DigestUpdate(c.md5.context, bytes + done, slice) != 1 ||
        EVP_DigestUpdate(c.sha1.context, bytes + done, slice) != 1)
      c.failed = true;
    done += slice;
  }
  // The size counts every byte given, even after a failed update.
  c.size += static_cast<std::int64_t>(size);
}

Result<ContentDigests> ContentHasher::Finish() {
  Contexts& c = *contexts_;
  const Algorithms& algorithms = TheAlgorithms();
  // A failed update is reported once: the flag is cleared, and this call returns before any digest
  // is finished.
  if (c.failed) {
    c.failed = false;
    return Fail(0, "the digest could not be taken");
  }
  ContentDigests digests;
  digests.size = c.size;
  digests.crc32 = static_cast<std::uint32_t>(c.crc);
  // QB_TRY_ASSIGN returns the failure at once, so SHA-1 is not finished when MD5 fails.
  QB_TRY_ASSIGN(digests.md5, FinishDigest(c.md5.context, algorithms.md5));
  QB_TRY_ASSIGN(digests.sha1, FinishDigest(c.sha1.context, algorithms.sha1));
  c.crc = crc32_z(0, nullptr, 0);
  c.size = 0;
  return digests;
}

Result<ContentDigests> HashFile(const std::string& path, FillerScan* filler, HostFileStamp* read) {
  File file;
  // Failure to open returns the errno with its text. The posix_fadvise call after it only hints at
  // sequential reading, and its result is not checked.
  if (const int err = file.Open(path, File::Mode::kRead, true, File::Kind::kImage); err != 0)
    return Fail(err, std::strerror(err));
  ::posix_fadvise(file.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
  QB_TRY_ASSIGN(ContentHasher hasher, ContentHasher::Make());
  std::vector<unsigned char> buffer(kFileChunk);
  for (std::int64_t offset = 0;;) {
    std::size_t count = 0;
    // Each read starts where the last one ended; a read of 0 bytes ends the loop at the end of the
    // file.
    if (const int err = file.ReadSomeAt(offset, buffer.data(), buffer.size(), count); err != 0)
      return Fail(err, std::strerror(err));
    // An empty file gives no update at all, and Finish returns the digests of zero bytes.
    if (count == 0) break;
    hasher.Update(buffer.data(), count);
    if (filler != nullptr) filler->Update(buffer.data(), count);
    offset += static_cast<std::int64_t>(count);
  }
  // The stamp is taken after the last read, from the same open file, so it describes that file as
  // it stood when reading ended.
  if (read != nullptr) {
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) return Fail(errno, std::strerror(errno));
    *read = StampOf(st);
  }
  return hasher.Finish();
}

std::string Crc32Text(std::uint32_t crc) {
  char text[9];
  // "%08x" pads with zeros to 8 digits, e.g. 0x1b2c3d gives "001b2c3d".
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
  return text;
}

}  // namespace qb
