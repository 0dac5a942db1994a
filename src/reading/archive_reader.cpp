#include "reading/archive_reader.h"

#include <algorithm>
#include <optional>

#include "platform/positions.h"
#include "reading/arc_header.h"
#include "reading/lzh_header.h"
#include "reading/zip_central.h"
#include "reading/zip_header.h"

namespace qb {

namespace {
constexpr std::size_t kWindowSize = 128;
constexpr std::size_t kPatternLength = 12;

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

std::string TrimRight(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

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

// One step of the walk from the current header (the handle's position) to the
// next; leaves the handle on the new header's first byte when one was read.
void StepToNextHeader(DosServices& dos, ArchiveScanState& state, std::string_view pattern,
                      int& result, bool& matched) {
  const std::int32_t position = dos.TellHandle(state.handle);
  const bool central = NextIsCentral(state.kind, state.header);
  const auto next = NextHeader(dos, state.handle, state.kind, state.header, position);
  if (!next) {
    // Sizes that would not move forward (or cannot be read) end the list.
    result = archive::kNoMember;
    return;
  }
  dos.SeekHandle(state.handle, *next);
  std::string window = ReadWindow(dos, state.handle, result);
  if (result == 0) {
    dos.SeekHandle(state.handle, *next);
    matched = MemberMatches(state.kind, window, pattern);
  }
  if (!NextWindowPasses(state.kind, window, central)) result = archive::kNoMember;
  state.header = std::move(window);
}

// The state record holds 128 header bytes and a shorter window replaces only
// its start; padding the window with blanks, as the read buffer was preset,
// keeps the previous header's bytes from passing for this one's.
void Save(DosServices& dos, const ArchiveScanState& state) {
  std::string header = state.header;
  header.resize(kWindowSize, ' ');
  dos.SaveArchiveState(state.handle, state.kind, state.pattern, header);
}
}  // namespace

void FINDFIRA(DosServices& dos, std::string_view fileName, std::string_view pattern, int& result) {
  result = 0;
  ArchiveScanState state;
  state.pattern = std::string(pattern.substr(0, kPatternLength));
  const std::string name = WithProbedExtension(dos, UpperCase(fileName));
  state.kind = KindOfName(name);
  if (state.kind == 0) {
    result = archive::kNoMember;
    // Handle 0 in the state: a later CLOSEA must not close a stale handle.
    Save(dos, state);
    return;
  }
  const int error = dos.OpenHandle(name, 0, 2, state.handle);
  if (error != 0) {
    result = error;
    state.handle = 0;
    Save(dos, state);
    return;
  }
  dos.SeekHandle(state.handle, 1);
  state.header = ReadWindow(dos, state.handle, result);
  if (!FirstWindowPasses(state.kind, state.header)) result = archive::kNoMember;
  Save(dos, state);
  if (result != 0) return;
  dos.SeekHandle(state.handle, 1);
  bool matched = MemberMatches(state.kind, state.header, state.pattern);
  while (result == 0 && !matched) StepToNextHeader(dos, state, state.pattern, result, matched);
  Save(dos, state);
}

void FINDNEXA(DosServices& dos, int& result) {
  ArchiveScanState state = dos.LoadArchiveState();
  if (state.handle == 0) {
    result = archive::kNotOpen;
    return;
  }
  const std::string pattern = TrimRight(state.pattern);
  bool matched = false;
  while (result == 0 && !matched) StepToNextHeader(dos, state, pattern, result, matched);
  state.pattern = pattern;
  Save(dos, state);
}

void GETNAMEA(DosServices& dos, std::string& name, int& length) {
  const ArchiveScanState state = dos.LoadArchiveState();
  const HeaderName member = MemberName(state.kind, state.header);
  std::copy_n(member.text.begin(), std::min(member.text.size(), name.size()), name.begin());
  length = member.length;
}

void CLOSEA(DosServices& dos) {
  ArchiveScanState state = dos.LoadArchiveState();
  if (state.handle == 0) return;
  dos.CloseHandle(state.handle);
  // Marked closed, so a stray second CLOSEA or FINDNEXA cannot reach a
  // handle number the system has since given to another file.
  state.handle = 0;
  Save(dos, state);
}

std::vector<std::string> ListArchiveMembers(DosServices& dos, std::string_view fileName) {
  std::vector<std::string> names;
  int result = 0;
  FINDFIRA(dos, fileName, "*.*", result);
  while (result == 0) {
    std::string name = Blanks(80);
    int length = 0;
    GETNAMEA(dos, name, length);
    names.push_back(name.substr(0, archive::kMemberNameLength));
    FINDNEXA(dos, result);
  }
  CLOSEA(dos);
  return names;
}

}  // namespace qb
