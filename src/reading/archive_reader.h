// Lists the member names of ZIP, ARC, PAK and LZH archives by walking their
// headers, without decompressing anything. The four readers share one open
// archive through its ArchiveScan record; the calling order is FINDFIRA,
// then while the result is 0: GETNAMEA and FINDNEXA, and finally CLOSEA
// (also after a FINDFIRA that failed).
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

// One archive open for the walk over its members: the handle, the kind, the
// pattern (12 characters, blank-padded) and the current header's window (128
// bytes; a shorter window is padded with blanks, as the read buffer was
// preset, so no byte of an earlier header passes for one of this header).
// The archive is closed by CLOSEA, by the next FINDFIRA, or when the record
// goes.
class ArchiveScan {
 public:
  explicit ArchiveScan(DosServices& dos) : dos_(dos) {}
  ArchiveScan(const ArchiveScan&) = delete;
  ArchiveScan& operator=(const ArchiveScan&) = delete;
  ~ArchiveScan() { Close(); }

  void FindFirst(std::string_view fileName, std::string_view pattern, int& result);
  void FindNext(int& result);
  void GetName(std::string& name, int& length) const;
  void Close();

  // 0 when no archive is open.
  int handle() const { return handle_; }
  int kind() const { return kind_; }
  const std::string& pattern() const { return pattern_; }
  const std::string& header() const { return header_; }

 private:
  // Keeps what one procedure worked with: window becomes the header.
  void Keep(std::string_view pattern, std::string_view window);

  DosServices& dos_;
  int handle_ = 0;
  int kind_ = 0;  // 1 ARC or PAK, 2 LZH, 3 ZIP
  std::string pattern_ = std::string(12, ' ');
  std::string header_ = std::string(128, ' ');
};

// The member names of the archive (a DOS name with drive and path), each its
// first 12 characters blank-padded, in archive order; empty when the file
// cannot be opened or is not an archive of its kind. Never shows anything.
std::vector<std::string> ListArchiveMembers(DosServices& dos, std::string_view fileName);

// Opens the archive and makes its first member matching pattern (first 12
// characters used; "*" and "?") current. result: 0, 9999, or the open's error.
void FINDFIRA(ArchiveScan& scan, std::string_view fileName, std::string_view pattern, int& result);
// Called with result 0: makes the next matching member current (result 0) or
// ends the walk (9999); -1 when no archive is open.
void FINDNEXA(ArchiveScan& scan, int& result);
// Writes the current member's name into the start of name (at most its length;
// the rest stays) and gives the stated length, even when fewer characters fit.
void GETNAMEA(const ArchiveScan& scan, std::string& name, int& length);
void CLOSEA(ArchiveScan& scan);

}  // namespace qb
