// The token scan: a state per kind of token, so that a token cut at any
// place between two pieces is scanned as if whole. In each state only a few
// code units matter (< in text, - and > in a comment, ...); the units
// between them are passed over in a tight loop, and their lines counted
// only where a token starts.
#include "collection/xml_token_bound.h"

#include <array>

namespace qb {

namespace {

constexpr std::string_view kCdataOpen = "CDATA[";

// The units that matter in a state, by their byte.
using Stops = std::array<bool, 256>;

constexpr Stops StopsAt(std::string_view units) {
  Stops stops{};
  for (const char c : units) stops[static_cast<unsigned char>(c)] = true;
  return stops;
}

constexpr Stops kEvery = [] {
  Stops stops{};
  stops.fill(true);
  return stops;
}();
constexpr Stops kTextStops = StopsAt("<");
constexpr Stops kCommentStops = StopsAt("->");
constexpr Stops kCdataStops = StopsAt("]>");
constexpr Stops kPiStops = StopsAt("?>");
constexpr Stops kTagStops = StopsAt("\"'>");
constexpr Stops kDeclStops = StopsAt("\"'>[]");
constexpr Stops kInDoubleQuotes = StopsAt("\"");
constexpr Stops kInSingleQuotes = StopsAt("'");

}  // namespace

std::optional<XmlTokenBound::Overlong> XmlTokenBound::Scan(std::string_view piece) {
  std::string_view rest = piece;
  // The first two bytes tell the code units as expat tells them: a byte
  // order mark or a zero byte means UTF-16, anything else a byte a unit.
  if (width_ == 0) {
    while (heldCount_ < 2 && !rest.empty()) {
      held_[heldCount_++] = static_cast<unsigned char>(rest.front());
      rest.remove_prefix(1);
    }
    if (heldCount_ < 2) return std::nullopt;
    const unsigned first = held_[0];
    const unsigned second = held_[1];
    if ((first == 0xFE && second == 0xFF) || first == 0) {
      width_ = 2;
      bigEndian_ = true;
    } else if ((first == 0xFF && second == 0xFE) || second == 0) {
      width_ = 2;
    } else {
      width_ = 1;
      heldCount_ = 0;
      if (rest.size() + 2 == piece.size()) {
        rest = piece;  // the two bytes are scanned with the rest
      } else if (Run({reinterpret_cast<const char*>(held_), 2})) {
        return Overlong{0, tokenLine_, What(state_)};
      }
    }
  }
  const auto overlong = [&](std::size_t at) { return Overlong{at, tokenLine_, What(state_)}; };
  if (width_ == 1) {
    const std::size_t skipped = piece.size() - rest.size();
    if (std::optional<std::size_t> at = Run(rest)) return overlong(skipped + *at);
    return std::nullopt;
  }
  // UTF-16: each unit as one byte, whose first byte may have come before.
  const std::int64_t firstUnitAt =
      static_cast<std::int64_t>(piece.size() - rest.size()) - heldCount_;
  narrowed_.clear();
  const auto narrow = [&] {
    const unsigned unit =
        bigEndian_ ? (unsigned{held_[0]} << 8) | held_[1] : (unsigned{held_[1]} << 8) | held_[0];
    narrowed_ += static_cast<char>(unit < 0x80 ? unit : 0x80);
    heldCount_ = 0;
  };
  if (heldCount_ == 2) narrow();
  for (const char c : rest) {
    held_[heldCount_++] = static_cast<unsigned char>(c);
    if (heldCount_ == 2) narrow();
  }
  if (std::optional<std::size_t> unit = Run(narrowed_)) {
    const std::int64_t at = firstUnitAt + 2 * static_cast<std::int64_t>(*unit);
    return overlong(static_cast<std::size_t>(at > 0 ? at : 0));
  }
  return std::nullopt;
}

std::optional<std::size_t> XmlTokenBound::Run(std::string_view units) {
  run_ = units;
  runStart_ = offset_;
  const auto most = static_cast<std::int64_t>(longest_) / width_;
  // The unit that makes the token one longer than the bound.
  const auto over = [&] { return static_cast<std::size_t>(tokenStart_ + most - runStart_); };
  for (std::size_t i = 0; i < units.size();) {
    const Stops& stops = quote_ == '"'               ? kInDoubleQuotes
                         : quote_ == '\''            ? kInSingleQuotes
                         : state_ == State::kText    ? kTextStops
                         : state_ == State::kComment ? kCommentStops
                         : state_ == State::kCdata   ? kCdataStops
                         : state_ == State::kPi      ? kPiStops
                         : state_ == State::kTag     ? kTagStops
                         : state_ == State::kDecl    ? kDeclStops
                                                     : kEvery;
    std::size_t stop = i;
    while (stop < units.size() && !stops[static_cast<unsigned char>(units[stop])]) ++stop;
    if (stop > i) {
      offset_ += static_cast<std::int64_t>(stop - i);
      // Units that do not matter break a closing sequence.
      dashes_ = 0;
      question_ = false;
      if (state_ == State::kCdata) brackets_ = 0;
    }
    if (offset_ - tokenStart_ > most) return over();
    if (stop == units.size()) break;
    const auto unit = static_cast<unsigned char>(units[stop]);
    ++offset_;
    // The unit is its token's last, or the first of the next (a < after text).
    if (!(state_ == State::kText && unit == '<') && offset_ - tokenStart_ > most) return over();
    Advance(unit, offset_ - 1);
    i = stop + 1;
  }
  CountLines(offset_);
  return std::nullopt;
}

void XmlTokenBound::Advance(unsigned char unit, std::int64_t at) {
  switch (state_) {
    case State::kText:
      if (unit == '<') StartToken(State::kOpen, at);
      return;
    case State::kOpen:
      if (unit == '!') {
        state_ = State::kBang;
      } else if (unit == '?') {
        state_ = State::kPi;
        question_ = false;
      } else {
        Enter(State::kTag, 0);
        InValues(unit);
      }
      return;
    case State::kBang:
      if (unit == '-') {
        state_ = State::kBangDash;
      } else if (unit == '[') {
        state_ = State::kCdataOpen;
        matched_ = 0;
      } else {
        Enter(State::kDecl, 0);
        InValues(unit);
      }
      return;
    case State::kBangDash:
      if (unit == '-') {
        state_ = State::kComment;
        dashes_ = 0;
      } else {
        Enter(State::kDecl, 0);
        InValues(unit);
      }
      return;
    case State::kCdataOpen:
      if (unit == static_cast<unsigned char>(kCdataOpen[static_cast<std::size_t>(matched_)])) {
        if (++matched_ == static_cast<int>(kCdataOpen.size())) {
          state_ = State::kCdata;
          brackets_ = 0;
        }
      } else {
        // Some other <![ (a section of a DTD): a declaration already
        // inside its bracket.
        Enter(State::kDecl, 1);
        InValues(unit);
      }
      return;
    case State::kComment:
      if (unit == '>' && dashes_ >= 2) return EndToken();
      dashes_ = unit == '-' ? dashes_ + 1 : 0;
      return;
    case State::kCdata:
      if (unit == '>' && brackets_ >= 2) return EndToken();
      brackets_ = unit == ']' ? brackets_ + 1 : 0;
      return;
    case State::kPi:
      if (unit == '>' && question_) return EndToken();
      question_ = unit == '?';
      return;
    case State::kTag:
    case State::kDecl: return InValues(unit);
  }
}

void XmlTokenBound::Enter(State state, int brackets) {
  state_ = state;
  quote_ = 0;
  brackets_ = brackets;
}

void XmlTokenBound::InValues(unsigned char unit) {
  if (quote_ != 0) {
    if (unit == quote_) quote_ = 0;
  } else if (unit == '"' || unit == '\'') {
    quote_ = unit;
  } else if (unit == '[' && state_ == State::kDecl) {
    ++brackets_;
  } else if (unit == ']' && brackets_ > 0) {
    --brackets_;
  } else if (unit == '>' && brackets_ == 0) {
    EndToken();
  }
}

void XmlTokenBound::StartToken(State state, std::int64_t start) {
  CountLines(start);
  state_ = state;
  tokenStart_ = start;
  tokenLine_ = line_;
}

void XmlTokenBound::EndToken() { StartToken(State::kText, offset_); }

void XmlTokenBound::CountLines(std::int64_t end) {
  // Lines as XML counts them: CR, LF and CR LF each end one.
  for (std::int64_t k = counted_; k < end; ++k) {
    const auto unit = static_cast<unsigned char>(run_[static_cast<std::size_t>(k - runStart_)]);
    if (unit > '\r') {
      lastWasCr_ = false;
      continue;
    }
    if (unit == '\r' || (unit == '\n' && !lastWasCr_)) ++line_;
    lastWasCr_ = unit == '\r';
  }
  counted_ = end;
}

std::string_view XmlTokenBound::What(State state) {
  switch (state) {
    case State::kText: return "a run of text between tags";
    case State::kOpen:
    case State::kTag: return "a tag";
    case State::kComment: return "a comment";
    case State::kCdata: return "a CDATA section";
    case State::kPi: return "a processing instruction";
    case State::kBang:
    case State::kBangDash:
    case State::kCdataOpen:
    case State::kDecl: break;
  }
  return "a declaration";
}

}  // namespace qb
