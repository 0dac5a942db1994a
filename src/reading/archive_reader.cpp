#include "reading/archive_reader.h"

#include <algorithm>
#include <optional>

#include "platform/positions.h"
#include "platform/text.h"
#include "reading/arc_header.h"
#include "reading/lzh_header.h"
#include "reading/zip_central.h"
#include "reading/zip_header.h"

namespace qb {

namespace {
constexpr std::size_t kWindowSize = 128;
constexpr std::size_t kPatternLength = 12;
// A header with its names, for the facts: a longer path is kept cut there.
constexpr std::size_t kFactsWindowSize = 4096;

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

// A name without any dot is tried with each archive extension in turn.
std::string WithProbedExtension(DosServices& dos, std::string name) {
  if (name.find('.') != std::string::npos) return name;
  for (const char* extension : {".ZIP", ".LZH", ".ARC", ".PAK"}) {
    if (dos.FileExists(name + extension) != dos::kFalse) return name + extension;
  }
  return name;
}

int KindOfName(std::string_view name) {
  if (name.size() < 3) return 0;
  const std::string_view last = name.substr(name.size() - 3);
  if (last == "ARC" || last == "PAK") return archive::kArcOrPak;
  if (last == "LZH") return archive::kLzh;
  if (last == "ZIP") return archive::kZip;
  return 0;
}

// Reads one window at the handle's position: result 0 with the bytes read
// (cut short at the end of the file), or 9999 with 128 blanks when nothing
// could be read.
std::string ReadWindow(DosServices& dos, int handle, int& result) {
  std::string window = Blanks(kWindowSize);
  int count = 0;
  int status = 0;
  dos.ReadHandle(handle, window, count, status);
  if (status == 0) {
    result = 0;
  } else if (status == -1 && count >= 1) {
    window.resize(static_cast<std::size_t>(std::min<int>(count, kWindowSize)));
    result = 0;
  } else {
    window = Blanks(kWindowSize);
    result = archive::kNoMember;
  }
  return window;
}

HeaderName MemberName(int kind, std::string_view window) {
  switch (kind) {
    case archive::kArcOrPak: return ArcMemberName(window);
    case archive::kLzh: return LzhMemberName(window);
    case archive::kZip: return ZipMemberName(window);
    default: return HeaderName{};
  }
}

// The first window only needs its kind's signature (and, for ARC, not to be
// the end mark).
bool FirstWindowPasses(int kind, std::string_view window) {
  switch (kind) {
    case archive::kArcOrPak: return ArcHeaderPasses(window);
    case archive::kLzh: return LzhMethodInPlace(window);
    case archive::kZip: return IsZipLocalHeader(window);
    default: return false;
  }
}

// After a ZIP member found through the central directory (or one whose sizes
// follow its data) the walk goes on over central directory entries, and only
// there: a well-formed archive's local walk ends where its directory starts.
bool NextIsCentral(int kind, std::string_view window) {
  return kind == archive::kZip && (IsZipCentralEntry(window) || ZipSizesFollowData(window));
}

bool NextWindowPasses(int kind, std::string_view window, bool central) {
  switch (kind) {
    case archive::kArcOrPak: return ArcHeaderPasses(window);
    case archive::kLzh: return LzhHeaderPasses(window);
    case archive::kZip: return central ? IsZipCentralEntry(window) : IsZipLocalHeader(window);
    default: return false;
  }
}

std::optional<std::int32_t> NextHeader(DosServices& dos, int handle, int kind,
                                       std::string_view window, std::int32_t position) {
  switch (kind) {
    case archive::kArcOrPak: return ArcNextHeader(window, position);
    case archive::kLzh: return LzhNextHeader(window, position);
    case archive::kZip:
      if (ZipSizesFollowData(window)) return ZipCentralEntryAfter(dos, handle, position);
      return ZipNextHeader(window, position);
    default: return std::nullopt;
  }
}

// The name as the walk tests it: into 12 blanks, cut to the stated length.
// A folder's own entry in an LZH archive is no member and never matches.
bool MemberMatches(int kind, std::string_view window, std::string_view pattern) {
  if (kind == archive::kLzh && LzhFolderEntry(window)) return false;
  const HeaderName name = MemberName(kind, window);
  std::string text = Blanks(kPatternLength);
  std::copy_n(name.text.begin(), std::min(name.text.size(), text.size()), text.begin());
  text.resize(std::min(OffsetOf(std::max(name.length, 0)), kPatternLength));
  return MatchWildcard(pattern, text) != dos::kFalse;
}

// One step of the walk from the current header (window, at the handle's
// position) to the next; leaves the handle on the new header's first byte
// when one was read, and window holding it.
void StepToNextHeader(DosServices& dos, int handle, int kind, std::string& window,
                      std::string_view pattern, int& result, bool& matched) {
  const std::int32_t position = dos.TellHandle(handle);
  const bool central = NextIsCentral(kind, window);
  const auto next = NextHeader(dos, handle, kind, window, position);
  if (!next) {
    // Sizes that would not move forward (or cannot be read) end the list.
    result = archive::kNoMember;
    return;
  }
  dos.SeekHandle(handle, *next);
  std::string read = ReadWindow(dos, handle, result);
  if (result == 0) {
    dos.SeekHandle(handle, *next);
    matched = MemberMatches(kind, read, pattern);
  }
  if (!NextWindowPasses(kind, read, central)) result = archive::kNoMember;
  window = std::move(read);
}
}  // namespace

void ArchiveScan::Keep(std::string_view pattern, std::string_view window) {
  pattern_ = std::string(pattern.substr(0, kPatternLength));
  pattern_.resize(kPatternLength, ' ');
  header_ = std::string(window.substr(0, kWindowSize));
  header_.resize(kWindowSize, ' ');
}

void ArchiveScan::FindFirst(std::string_view fileName, std::string_view pattern, int& result) {
  Close();
  result = 0;
  kind_ = 0;
  const std::string_view cut = pattern.substr(0, kPatternLength);
  Keep(cut, {});
  const std::string name = WithProbedExtension(dos_, UpperCased(fileName));
  kind_ = KindOfName(name);
  if (kind_ == 0) {
    result = archive::kNoMember;
    return;
  }
  int handle = 0;
  if (const int error = dos_.OpenHandle(name, 0, 2, handle); error != 0) {
    result = error;
    return;
  }
  handle_ = handle;
  dos_.SeekHandle(handle_, 1);
  std::string window = ReadWindow(dos_, handle_, result);
  if (!FirstWindowPasses(kind_, window)) result = archive::kNoMember;
  if (result != 0) {
    Keep(cut, window);
    return;
  }
  dos_.SeekHandle(handle_, 1);
  bool matched = MemberMatches(kind_, window, cut);
  while (result == 0 && !matched)
    StepToNextHeader(dos_, handle_, kind_, window, cut, result, matched);
  Keep(cut, window);
}

void ArchiveScan::FindNext(int& result) {
  if (handle_ == 0) {
    result = archive::kNotOpen;
    return;
  }
  const std::string pattern = WithoutTrailingBlanks(pattern_);
  std::string window = header_;
  bool matched = false;
  while (result == 0 && !matched)
    StepToNextHeader(dos_, handle_, kind_, window, pattern, result, matched);
  Keep(pattern, window);
}

void ArchiveScan::GetName(std::string& name, int& length) const {
  const HeaderName member = MemberName(kind_, header_);
  std::copy_n(member.text.begin(), std::min(member.text.size(), name.size()), name.begin());
  length = member.length;
}

MemberFacts ArchiveScan::ReadFacts() {
  if (handle_ == 0) return {};
  const std::int32_t position = dos_.TellHandle(handle_);
  std::int32_t at = position;
  // A ZIP member whose sizes follow its data has them in its central entry.
  if (kind_ == archive::kZip && ZipSizesFollowData(header_)) {
    if (const auto central = ZipCentralEntryOf(dos_, handle_, position)) at = *central;
  }
  dos_.SeekHandle(handle_, at);
  std::string window(kFactsWindowSize, ' ');
  int count = 0;
  int status = 0;
  dos_.ReadHandle(handle_, window, count, status);
  dos_.SeekHandle(handle_, position);
  if (status != 0 && status != -1) return {};
  window.resize(static_cast<std::size_t>(std::clamp<int>(count, 0, kFactsWindowSize)));
  return ReadMemberFacts(kind_, window);
}

void ArchiveScan::Close() {
  if (handle_ == 0) return;
  dos_.CloseHandle(handle_);
  // Marked closed, so a stray second CLOSEA or FINDNEXA cannot reach a
  // handle number the system has since given to another file.
  handle_ = 0;
}

void FINDFIRA(ArchiveScan& scan, std::string_view fileName, std::string_view pattern, int& result) {
  scan.FindFirst(fileName, pattern, result);
}

void FINDNEXA(ArchiveScan& scan, int& result) { scan.FindNext(result); }

void GETNAMEA(const ArchiveScan& scan, std::string& name, int& length) {
  scan.GetName(name, length);
}

void CLOSEA(ArchiveScan& scan) { scan.Close(); }

namespace {

std::vector<ArchiveMemberRead> WalkMembers(DosServices& dos, std::string_view fileName,
                                           bool facts) {
  std::vector<ArchiveMemberRead> members;
  ArchiveScan scan(dos);
  int result = 0;
  FINDFIRA(scan, fileName, "*.*", result);
  while (result == 0) {
    std::string name = Blanks(80);
    int length = 0;
    GETNAMEA(scan, name, length);
    members.push_back({name.substr(0, archive::kMemberNameLength), {}});
    if (facts) members.back().facts = scan.ReadFacts();
    FINDNEXA(scan, result);
  }
  CLOSEA(scan);
  return members;
}

}  // namespace

std::vector<std::string> ListArchiveMembers(DosServices& dos, std::string_view fileName) {
  std::vector<std::string> names;
  for (ArchiveMemberRead& member : WalkMembers(dos, fileName, false))
    names.push_back(std::move(member.name));
  return names;
}

std::vector<ArchiveMemberRead> ReadArchiveMembers(DosServices& dos, std::string_view fileName) {
  return WalkMembers(dos, fileName, true);
}

}  // namespace qb
