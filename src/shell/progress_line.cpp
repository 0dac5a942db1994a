#include "shell/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/shown_path.h"

namespace qb {

namespace {

constexpr std::string_view kCut = "...";
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

// The terminal's width now; 0 when standard error has none.
int TerminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// The code point of the UTF-8 sequence at text[at], and its length; a stray
// byte is a character of its own.
char32_t DecodeAt(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (at + length > text.size()) length = 1;
  if (length == 1) return lead;
  char32_t code = lead & (0x3F >> (length - 1));
  for (std::size_t k = 1; k < length; ++k) {
    code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  }
  return code;
}

// Columns a terminal gives the character: two for the East Asian wide
// ranges, one for every other (combining marks counted too: the line is
// then a little shorter than it could be, never longer).
int CharacterWidth(char32_t code) {
  const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                    (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                    (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                    (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x1F300 && code <= 0x1F64F) ||
                    (code >= 0x1F900 && code <= 0x1F9FF) || (code >= 0x20000 && code <= 0x3FFFD);
  return wide ? 2 : 1;
}

struct Character {
  std::size_t at;
  std::size_t length;
  int width;
};

std::vector<Character> Characters(std::string_view text) {
  std::vector<Character> characters;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    const char32_t code = DecodeAt(text, at, length);
    characters.push_back({at, length, CharacterWidth(code)});
    at += length;
  }
  return characters;
}

int Width(std::string_view text) {
  int width = 0;
  for (const Character& c : Characters(text)) width += c.width;
  return width;
}

// The start of text no wider than room.
std::string_view Head(std::string_view text, int room) {
  std::size_t end = 0;
  for (const Character& c : Characters(text)) {
    if (room < c.width) break;
    room -= c.width;
    end = c.at + c.length;
  }
  return text.substr(0, end);
}

// The end of text no wider than room.
std::string_view Tail(std::string_view text, int room) {
  const std::vector<Character> characters = Characters(text);
  std::size_t start = text.size();
  for (auto c = characters.rbegin(); c != characters.rend(); ++c) {
    if (room < c->width) break;
    room -= c->width;
    start = c->at;
  }
  return text.substr(start);
}

}  // namespace

std::string FitProgressLine(std::string_view head, std::string_view path, int columns) {
  std::string line(head);
  if (columns <= 0) return line + std::string(path);
  // The last column stays free: a line that fills it leaves the cursor
  // waiting to wrap, and the next carriage return would be on the row below.
  const int room = columns - 1;
  const int headWidth = Width(head);
  if (headWidth + Width(path) <= room) return line + std::string(path);
  const int pathRoom = room - headWidth - static_cast<int>(kCut.size());
  if (pathRoom <= 0) return std::string(Head(head, room));
  return line + std::string(kCut) + std::string(Tail(path, pathRoom));
}

ProgressLine::ProgressLine(bool shown, std::size_t total) : shown_(shown), total_(total) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Update(std::size_t done, std::string_view path) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_ < kRedrawEvery) return;
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  char head[64];
  std::snprintf(head, sizeof head, "%zu/%zu %.0f/s ", done, total_, rate);
  // The width is looked at for every drawing, so that the line follows the
  // terminal as it is resized.
  const int columns = TerminalColumns();
  const std::string line = FitProgressLine(head, ShownHostPath(path), columns);
  std::fputs((Erasure(columns) + line).c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
  drawnWidth_ = Width(line);
}

void ProgressLine::Clear() {
  if (!drawn_) return;
  std::fputs(Erasure(TerminalColumns()).c_str(), stderr);
  std::fflush(stderr);
  drawn_ = false;
}

std::string ProgressLine::Erasure(int columns) const {
  // A terminal made narrower since the line was drawn folds it onto more
  // rows, the cursor on the last: the rows above that go too.
  const int folded = drawn_ && columns > 0 ? (drawnWidth_ - 1) / columns : 0;
  if (folded <= 0) return "\r\033[K";
  return "\r\033[" + std::to_string(folded) + "A\033[J";
}

}  // namespace qb
