// The length of every token of an XML document read in pieces, checked
// before the XML parser sees the piece. expat scans a token again from its
// start at each piece while it is incomplete, so a token as long as the
// file would make reading it take time in the square of the file's size;
// refused beyond a bound, no token ever costs more than the bound per piece.
//
// Tokens as the scan sees them: a tag (from < to the > outside its quoted
// values), a comment, a processing instruction, a CDATA section, any other
// declaration (a DOCTYPE with all its brackets) and the text between two of
// those. Each ends where the parser's own does, or later, never earlier;
// the code units are those the parser takes the document in (bytes, or
// UTF-16 in either order, told by the first two bytes as expat tells them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

class XmlTokenBound {
 public:
  // longest: bytes a token may hold.
  explicit XmlTokenBound(std::size_t longest) : longest_(longest) {}

  struct Overlong {
    std::size_t at = 0;     // offset in the piece of the code unit that made it too long
    std::int64_t line = 1;  // the line the token starts on
    std::string_view what;  // "a comment", "a tag", ...
  };

  // The next piece of the document; the first token that grows longer than
  // the bound in it, if one does (the scan is then over).
  std::optional<Overlong> Scan(std::string_view piece);

 private:
  enum class State {
    kText,
    kOpen,       // <
    kBang,       // <!
    kBangDash,   // <!-
    kCdataOpen,  // <![ and as much of CDATA[ as came
    kComment,
    kCdata,
    kPi,
    kTag,
    kDecl,
  };

  // Code units, one a byte (ASCII, or any byte from 0x80 up for anything
  // else); the index of the first that made its token too long, if one did.
  std::optional<std::size_t> Run(std::string_view units);
  // The unit at offset at, into the state it leads to.
  void Advance(unsigned char unit, std::int64_t at);
  // A tag or a declaration, its values not yet begun.
  void Enter(State state, int brackets);
  // Inside a tag or a declaration: > ends it, outside its quoted values
  // (and a declaration's brackets).
  void InValues(unsigned char unit);
  void StartToken(State state, std::int64_t start);
  void EndToken();
  // Lines counted up to the unit at offset end of the run.
  void CountLines(std::int64_t end);
  static std::string_view What(State state);

  std::size_t longest_;
  int width_ = 0;  // bytes per code unit, 0 until the first two bytes came
  bool bigEndian_ = false;
  unsigned char held_[2] = {};  // bytes of a code unit (or of the first two) not yet whole
  int heldCount_ = 0;
  std::string narrowed_;  // a UTF-16 piece as one byte a unit

  State state_ = State::kText;
  std::string_view run_;         // the units being scanned
  std::int64_t runStart_ = 0;    // the offset of its first unit
  std::int64_t offset_ = 0;      // of the next code unit in the document
  std::int64_t tokenStart_ = 0;  // of the current token
  std::int64_t counted_ = 0;     // units whose lines are counted
  std::int64_t line_ = 1;
  std::int64_t tokenLine_ = 1;
  bool lastWasCr_ = false;
  int quote_ = 0;          // the quote a tag's or declaration's value is in
  int brackets_ = 0;       // a declaration's open [, or a CDATA section's closing ]
  int dashes_ = 0;         // a comment's closing -
  int matched_ = 0;        // of CDATA[
  bool question_ = false;  // a processing instruction's closing ?
};

}  // namespace qb
