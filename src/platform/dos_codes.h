// The codes, limits and attribute bits of the DOS services, for every layer
// that speaks them: the drive backends below the services, the services and
// what reads through them.
#pragma once

#include <cstddef>

namespace qb::dos {

inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kWriteProtected = 19;
inline constexpr int kNotReady = 21;
inline constexpr int kDataError = 23;
inline constexpr int kUnknownMedia = 26;
inline constexpr int kSectorNotFound = 27;
inline constexpr int kWriteFault = 29;
inline constexpr int kReadFault = 30;
inline constexpr int kGeneralFailure = 31;

// File names and search patterns on a drive ("A:\\UTIL\\*.*") are read up to
// this many characters; the rest is cut off.
inline constexpr std::size_t kMaxPathLength = 79;
// A volume label is read and written as this many characters.
inline constexpr std::size_t kLabelLength = 11;

inline constexpr int kTrue = -1;
inline constexpr int kFalse = 0;

// Directory entry attribute bits.
inline constexpr int kAttrReadOnly = 1;
inline constexpr int kAttrHidden = 2;
inline constexpr int kAttrSystem = 4;
inline constexpr int kAttrVolume = 8;
inline constexpr int kAttrDirectory = 16;
inline constexpr int kAttrArchive = 32;

// True when a directory search with searchAttribute finds an entry with
// entryAttribute: an entry with none of the hidden, system and directory
// bits always, else when the search shares one of them.
bool FoundBySearch(int entryAttribute, int searchAttribute);

}  // namespace qb::dos
