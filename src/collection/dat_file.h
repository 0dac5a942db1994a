// DAT files in the Logiqx XML form (as TOSEC, No-Intro and Redump publish
// them): a header, then games (or machines), each with its roms: a name, a
// size and any of CRC-32, MD5 and SHA-1.
//
// A DAT file comes from outside. Reading it never fetches anything (a
// DOCTYPE's external DTD is not read, so no entity it might declare is
// known: one in a text is refused, and expat leaves one in an attribute
// value out) and refuses, with the reason, a file
// that is too large, nests too deep, holds too long a value, declares its
// own DTD or entities, or is not a DAT at all. Its texts are taken as
// ShownText makes them, so that no name in it can break a line of output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_records.h"
#include "platform/result.h"

namespace qb {

struct DatHeader {
  std::string name;
  std::string description;
  std::string category;
  std::string version;
  std::string date;
  std::string author;
  std::string homepage;
  std::string url;
  std::string comment;
  bool operator==(const DatHeader&) const = default;
};

struct DatRom {
  std::string name;
  std::optional<std::int64_t> size;
  Hashes hashes;  // lowercase, whatever case the file used
  bool operator==(const DatRom&) const = default;
};

struct DatGame {
  std::string name;
  std::string description;
  std::vector<DatRom> roms;
  bool operator==(const DatGame&) const = default;
};

struct DatFile {
  DatHeader header;
  std::vector<DatGame> games;
  bool operator==(const DatFile&) const = default;
};

// What a DAT file may be, and what the DAT files of one run may hold
// together. The largest published DATs are tens of megabytes with a few
// hundred thousand roms; no real one comes near any of these.
struct DatLimits {
  std::int64_t largestFile = std::int64_t{256} << 20;
  int deepest = 16;                // elements inside elements
  std::size_t longestText = 4096;  // bytes of an attribute value or an element's text
  // Bytes of a tag, comment, processing instruction, CDATA section or
  // declaration, or of the text between two: reading stays linear in the
  // file's size (see xml_token_bound.h).
  std::size_t longestToken = 64 * 1024;
  // Bytes of the different element and attribute names, each counted once:
  // expat keeps every one for as long as it reads the file.
  std::size_t mostNameBytes = 16 * 1024;
  // Of all the DAT files of one run together, so that the memory they take
  // is bounded however many are given.
  std::size_t mostRoms = 1000000;                      // and as many games at most
  std::size_t mostTextBytes = std::size_t{128} << 20;  // of names and descriptions, as kept
};

// Error codes.
inline constexpr int kDatRefused = 1;     // the bytes are no DAT this program reads
inline constexpr int kDatUnreadable = 2;  // the file could not be read

// The DAT in bytes; a refusal's message is the reason ("line 3: ...").
Result<DatFile> ParseDat(std::string_view bytes, const DatLimits& limits = {});

// The DAT file at path, read in pieces. Messages: "The DAT file PATH is
// refused: REASON." or "Unable to read the DAT file PATH (why)."
Result<DatFile> ReadDatFile(const std::string& path, const DatLimits& limits = {});

// The DAT files of one run, in their order, the first refused or unreadable
// one failing them all; the limits on roms, games and text hold for them
// together ("it and the DAT files before it list more than ...").
Result<std::vector<DatFile>> ReadDatFiles(const std::vector<std::string>& paths,
                                          const DatLimits& limits = {});

}  // namespace qb
