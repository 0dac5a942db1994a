// The archive member walker over any bytes, for each kind of archive. The
// first input byte picks the kind (by the file's extension) and the member
// pattern; the rest is the archive file on a folder drive.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/dos_services.h"
#include "reading/archive_reader.h"

namespace {

constexpr std::array<const char*, 4> kNames = {"A:\\FUZZ.ZIP", "A:\\FUZZ.ARC", "A:\\FUZZ.PAK",
                                               "A:\\FUZZ.LZH"};
constexpr std::array<const char*, 4> kHostNames = {"FUZZ.ZIP", "FUZZ.ARC", "FUZZ.PAK", "FUZZ.LZH"};
constexpr std::array<const char*, 4> kPatterns = {"*.*", "*.TXT", "????????.???", "A*"};
// A walk longer than any archive's member count can be is a loop.
constexpr int kMaxSteps = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static qb::DosServices* dos = [] {
    static qb::DosServices services;
    services.MapDrive('A', qb::fuzz::Scratch().path());
    return &services;
  }();
  const unsigned kind = data[0] & 3;
  const unsigned pattern = (data[0] >> 2) & 3;
  qb::fuzz::WriteWhole(qb::fuzz::Scratch().File(kHostNames[kind]), data + 1, size - 1);

  const std::vector<std::string> members = qb::ListArchiveMembers(*dos, kNames[kind]);
  for (const std::string& name : members) {
    if (name.size() != qb::archive::kMemberNameLength) qb::fuzz::Finding("member name length");
  }

  qb::ArchiveScan scan(*dos);
  int result = 0;
  qb::FINDFIRA(scan, kNames[kind], kPatterns[pattern], result);
  for (int steps = 0; result == 0; ++steps) {
    if (steps > kMaxSteps) qb::fuzz::Finding("the walk does not end");
    std::string name(12, ' ');
    int length = 0;
    qb::GETNAMEA(scan, name, length);
    qb::FINDNEXA(scan, result);
  }
  qb::CLOSEA(scan);
  return 0;
}
