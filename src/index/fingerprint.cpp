#include "index/fingerprint.h"

#include "platform/text.h"

namespace qb {

namespace {

// 64-bit FNV-1a: simple, and two lists of one disk that differ collide
// with a chance of one in 2^64.
constexpr std::uint64_t kOffsetBasis = 14695981039346656037ULL;
constexpr std::uint64_t kPrime = 1099511628211ULL;

std::uint64_t MixByte(std::uint64_t state, unsigned char byte) { return (state ^ byte) * kPrime; }

std::uint64_t MixNumber(std::uint64_t state, std::uint64_t number) {
  for (int i = 0; i < 8; ++i) state = MixByte(state, static_cast<unsigned char>(number >> (8 * i)));
  return state;
}

// A final mix (from MurmurHash3) spreads the last bytes over all 64 bits.
std::uint64_t Spread(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace

FingerprintBuilder::FingerprintBuilder(std::string_view diskName, std::size_t entryCount)
    : state_(kOffsetBasis) {
  Mix(diskName);
  state_ = MixNumber(state_, entryCount);
}

void FingerprintBuilder::Mix(std::string_view text) {
  // Each text behind its length, so no two lists give the same bytes.
  const std::string_view kept = BeforeTrailingBlanks(text);
  state_ = MixNumber(state_, kept.size());
  for (const char c : kept) state_ = MixByte(state_, static_cast<unsigned char>(c));
}

void FingerprintBuilder::Add(std::string_view fileName) { Mix(fileName); }

Fingerprint FingerprintBuilder::Finish() const { return Fingerprint{Spread(state_)}; }

Fingerprint ListFingerprint(std::string_view diskName, const std::vector<std::string>& fileNames) {
  FingerprintBuilder builder(diskName, fileNames.size());
  for (const std::string& name : fileNames) builder.Add(name);
  return builder.Finish();
}

Fingerprint ListKey(Fingerprint list, std::int32_t listPos, std::int16_t freeK) {
  std::uint64_t state = MixNumber(kOffsetBasis, list.value);
  state = MixNumber(state, static_cast<std::uint32_t>(listPos));
  state = MixNumber(state, static_cast<std::uint16_t>(freeK));
  const std::uint64_t key = Spread(state);
  return Fingerprint{key == kOutOfDate.value ? 1 : key};
}

}  // namespace qb
