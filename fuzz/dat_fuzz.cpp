// The DAT reader over any bytes: no crash, no hang, bounded memory (small
// limits, so deep, long, many, overlong tokens and too much text are all
// met); what it accepts keeps the promises of a DAT (named games and roms,
// digests of the right length in lowercase, sizes in bounds, texts fit to
// show, no more text than the limit), and reads back the same after the DAT
// writer writes it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "collection/dat_file.h"
#include "collection/dat_writer.h"
#include "fuzz_support.h"
#include "platform/cp437.h"

namespace {

bool IsLowerHex(const std::string& text, std::size_t digits) {
  if (text.empty()) return true;
  if (text.size() != digits) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool Shown(const std::string& text) { return qb::ShownText(text) == text; }

void Check(const qb::DatFile& dat, const qb::DatLimits& limits) {
  std::size_t roms = 0;
  const qb::DatHeader& h = dat.header;
  std::size_t text = h.name.size() + h.description.size() + h.category.size() + h.version.size() +
                     h.date.size() + h.author.size() + h.homepage.size() + h.url.size() +
                     h.comment.size();
  if (dat.games.size() > limits.mostRoms) qb::fuzz::Finding("more games than the limit");
  for (const qb::DatGame& game : dat.games) {
    if (game.name.empty()) qb::fuzz::Finding("a game without a name");
    if (!Shown(game.name) || !Shown(game.description)) qb::fuzz::Finding("a text not fit to show");
    text += game.name.size() + game.description.size();
    for (const qb::DatRom& rom : game.roms) {
      ++roms;
      text += rom.name.size();
      if (rom.name.empty()) qb::fuzz::Finding("a rom without a name");
      if (!Shown(rom.name)) qb::fuzz::Finding("a rom name not fit to show");
      if (rom.size && (*rom.size < 0 || *rom.size > (std::int64_t{1} << 48)))
        qb::fuzz::Finding("a size out of bounds");
      if (!IsLowerHex(rom.hashes.md5, 32) || !IsLowerHex(rom.hashes.sha1, 40))
        qb::fuzz::Finding("a digest that is not lowercase hex of its length");
    }
  }
  if (roms > limits.mostRoms) qb::fuzz::Finding("more roms than the limit");
  if (text > limits.mostTextBytes) qb::fuzz::Finding("more text kept than the limit");
  if (!Shown(dat.header.name) || !Shown(dat.header.description))
    qb::fuzz::Finding("a header text not fit to show");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::DatLimits limits;
  limits.largestFile = 1 << 20;
  limits.deepest = 8;
  limits.longestText = 256;
  limits.mostRoms = 200;
  limits.longestToken = 1024;
  limits.mostNameBytes = 512;
  limits.mostTextBytes = 8192;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  qb::Result<qb::DatFile> dat = qb::ParseDat(bytes, limits);
  if (!dat.ok()) {
    if (dat.error().message.empty()) qb::fuzz::Finding("a refusal without a reason");
    return 0;
  }
  Check(*dat, limits);
  // Written and read again, it is the same DAT.
  std::string written;
  qb::DatWriter writer([&](std::string_view piece) -> qb::Status {
    written.append(piece);
    return qb::Ok();
  });
  if (!writer.Begin(dat->header).ok()) qb::fuzz::Finding("the writer failed");
  for (const qb::DatGame& game : dat->games) {
    if (!writer.Add(game).ok()) qb::fuzz::Finding("the writer failed");
  }
  if (!writer.End().ok()) qb::fuzz::Finding("the writer failed");
  qb::DatLimits roomy;
  qb::Result<qb::DatFile> again = qb::ParseDat(written, roomy);
  if (!again.ok()) qb::fuzz::Finding("a DAT the writer wrote is refused");
  if (!(*again == *dat)) qb::fuzz::Finding("a DAT does not read back as it was written");
  return 0;
}
