// Lists the member names of ZIP, ARC, PAK and LZH archives by walking their
// headers, without decompressing anything. The four readers share one open
// archive through the ArchiveScanState kept by the DOS services; the calling
// order is FINDFIRA, then while the result is 0: GETNAMEA and FINDNEXA, and
// finally CLOSEA (also after a FINDFIRA that failed).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_services.h"

namespace qb {

namespace archive {
inline constexpr int kArcOrPak = 1;
inline constexpr int kLzh = 2;
inline constexpr int kZip = 3;
// Not an archive of its kind, or the walk met the end of the archive, a
// header it cannot read, the end of the file or a read error.
inline constexpr int kNoMember = 9999;
// FINDNEXA with no archive open.
inline constexpr int kNotOpen = -1;
inline constexpr int kMemberNameLength = 12;
}  // namespace archive

// The member names of the archive (a DOS name with drive and path), each its
// first 12 characters blank-padded, in archive order; empty when the file
// cannot be opened or is not an archive of its kind. Never shows anything.
std::vector<std::string> ListArchiveMembers(DosServices& dos, std::string_view fileName);

// Opens the archive and makes its first member matching pattern (first 12
// characters used; "*" and "?") current. result: 0, 9999, or the open's error.
void FINDFIRA(DosServices& dos, std::string_view fileName, std::string_view pattern, int& result);
// Called with result 0: makes the next matching member current (result 0) or
// ends the walk (9999); -1 when no archive is open.
void FINDNEXA(DosServices& dos, int& result);
// Writes the current member's name into the start of name (at most its length;
// the rest stays) and gives the stated length, even when fewer characters fit.
void GETNAMEA(DosServices& dos, std::string& name, int& length);
void CLOSEA(DosServices& dos);

}  // namespace qb
