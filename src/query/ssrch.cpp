#include "query/ssrch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "catalog/catalog_format.h"
#include "command/command_io.h"
#include "platform/text.h"

namespace qb {

namespace {

// The letters a to z of eight bytes at once made capitals; every other byte
// stays as it is.
std::uint64_t UpperCased8(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = kOnes * 0x80;
  const std::uint64_t low7 = x & ~kHigh;
  const std::uint64_t atLeastA = low7 + kOnes * (0x80 - 'a');
  const std::uint64_t aboveZ = low7 + kOnes * (0x7F - 'z');
  const std::uint64_t lower = atLeastA & ~aboveZ & ~x & kHigh;
  return x - (lower >> 2);  // 0x80 >> 2 is the 0x20 between a and A
}

// True when one of the eight bytes of word is c (now and then also when
// none is: callers look again byte by byte).
bool HasByte(std::uint64_t word, char c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  const std::uint64_t v = word ^ (kOnes * static_cast<unsigned char>(c));
  return ((v - kOnes) & ~v & (kOnes * 0x80)) != 0;
}

void UpperCaseInto(std::string_view text, std::string& out) {
  out.resize(text.size());
  std::size_t k = 0;
  for (; k + 8 <= text.size(); k += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + k, 8);
    word = UpperCased8(word);
    std::memcpy(out.data() + k, &word, 8);
  }
  // The last few bytes as one part-filled word.
  if (const std::size_t rest = text.size() - k; rest > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + k, rest);
    word = UpperCased8(word);
    std::memcpy(out.data() + k, &word, rest);
  }
}

}  // namespace

SearchFragment::SearchFragment(std::string_view argument) {
  const std::size_t first = argument.find_first_not_of(' ');
  if (first == std::string_view::npos) return;
  UpperCaseInto(WithoutTrailingBlanks(argument.substr(first)), wanted_);
}

bool SearchFragment::In(std::string_view text) {
  if (wanted_.empty() || text.size() < wanted_.size()) return false;
  // The argument's first character in either case marks where it may start;
  // eight bytes of the text are looked at at once, and only the places so
  // marked compared in full.
  const char first = wanted_[0];
  const char other = first >= 'A' && first <= 'Z' ? static_cast<char>(first + ('a' - 'A')) : first;
  const std::size_t last = text.size() - wanted_.size();  // the last place it may start
  const auto matchesAt = [&](std::size_t at) {
    for (std::size_t k = 0; k < wanted_.size(); ++k) {
      if (UpperCased(text[at + k]) != wanted_[k]) return false;
    }
    return true;
  };
  std::size_t at = 0;
  for (; at + 8 <= last + 1; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if (!HasByte(word, first) && !HasByte(word, other)) continue;
    for (std::size_t j = at; j < at + 8; ++j) {
      if ((text[j] == first || text[j] == other) && matchesAt(j)) return true;
    }
  }
  for (; at <= last; ++at) {
    if ((text[at] == first || text[at] == other) && matchesAt(at)) return true;
  }
  return false;
}

namespace {

// How often a character comes in file names, roughly: 0 for the rarest. The
// argument's rarest character is looked for first, so that few places of a
// list are compared in full.
int Commonness(char c) {
  static constexpr std::string_view kLettersRarestFirst = "ZQJXKVBYWGPFMUCDLHRSNIOATE";
  if (c == ' ' || c == '.') return 100;  // in nearly every entry
  if (c >= '0' && c <= '9') return 20;
  const std::size_t at = kLettersRarestFirst.find(c);
  return at == std::string_view::npos ? 0 : 1 + static_cast<int>(at);
}

char LowerCased(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

int SearchFragment::FirstNameIn(std::string_view list) {
  if (!StartList(list)) return 0;
  std::size_t from = 0;
  return NextNameFrom(list, from);
}

void SearchFragment::NamesIn(std::string_view list, std::vector<int>& numbers) {
  numbers.clear();
  if (!StartList(list)) return;
  std::size_t from = 0;
  for (int number = NextNameFrom(list, from); number != 0; number = NextNameFrom(list, from))
    numbers.push_back(number);
}

bool SearchFragment::StartList(std::string_view& list) {
  if (wanted_.empty() || wanted_.size() > static_cast<std::size_t>(kFileNameSize)) return false;
  list = list.substr(0, list.size() / kFileEntrySize * kFileEntrySize);
  if (rare_ == kNotChosen) {
    rare_ = 0;
    for (std::size_t k = 1; k < wanted_.size(); ++k) {
      if (Commonness(wanted_[k]) < Commonness(wanted_[rare_])) rare_ = k;
    }
  }
  upperAt_ = kNotLooked;
  lowerAt_ = kNotLooked;
  return true;
}

std::size_t SearchFragment::NextRareFrom(std::string_view list, std::size_t at) {
  // Each case is looked for once past each place it was found, whatever the
  // other case does in between.
  const auto next = [&](char c, std::size_t& found) {
    if (found == kNotLooked || (found != kNoMore && found < at)) {
      const void* hit =
          at < list.size() ? std::memchr(list.data() + at, c, list.size() - at) : nullptr;
      found = hit == nullptr
                  ? kNoMore
                  : static_cast<std::size_t>(static_cast<const char*>(hit) - list.data());
    }
    return found;
  };
  const char upper = wanted_[rare_];
  const char lower = LowerCased(upper);
  const std::size_t u = next(upper, upperAt_);
  return lower == upper ? u : std::min(u, next(lower, lowerAt_));
}

int SearchFragment::NextNameFrom(std::string_view list, std::size_t& from) {
  // A find that runs past a name into the entry's comment position (or the
  // next entry) is passed over. The argument begins and ends with a
  // non-blank, so a find that lies inside the 12 bytes of a name lies inside
  // the name without its trailing blanks.
  const std::size_t length = wanted_.size();
  while (from < list.size()) {
    const std::size_t at = NextRareFrom(list, from + rare_);
    if (at == kNoMore) break;
    const std::size_t start = at - rare_;
    const std::size_t entry = start / kFileEntrySize;
    if (start % kFileEntrySize + length > static_cast<std::size_t>(kFileNameSize)) {
      // Any later start in this entry runs past its name too.
      from = (entry + 1) * kFileEntrySize;
      continue;
    }
    std::size_t k = 0;
    while (k < length && UpperCased(list[start + k]) == wanted_[k]) ++k;
    if (k == length) {
      from = (entry + 1) * kFileEntrySize;
      return static_cast<int>(entry) + 1;
    }
    from = start + 1;
  }
  from = list.size();
  return 0;
}

bool SSRCH(std::string_view argument, std::string_view text) {
  return SearchFragment(argument).In(text);
}

}  // namespace qb
