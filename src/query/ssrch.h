// The match rule of the searches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qb {

// A search argument made ready once and tried on many texts. The argument
// counts without its leading and trailing blanks; it and the texts are
// compared with the letters a to z upper-cased; "?" and "*" are ordinary
// characters. An empty text (or an argument of blanks only) never matches.
class SearchFragment {
 public:
  explicit SearchFragment(std::string_view argument);

  // True when the argument occurs in text.
  bool In(std::string_view text);
  // list holds file entries as the catalog stores them; the number (1-based)
  // of the first whose name, without its trailing blanks, holds the
  // argument, or 0 when none does.
  int FirstNameIn(std::string_view list);
  // The numbers (1-based) of every entry of list whose name holds the
  // argument, in list order.
  void NamesIn(std::string_view list, std::vector<int>& numbers);

 private:
  static constexpr std::size_t kNotChosen = static_cast<std::size_t>(-1);
  static constexpr std::size_t kNotLooked = static_cast<std::size_t>(-1);
  static constexpr std::size_t kNoMore = static_cast<std::size_t>(-2);

  // Readies a search of list (cut to whole entries); false when no name can
  // hold the argument.
  bool StartList(std::string_view& list);
  // The number of the next entry from byte from of list whose name holds
  // the argument, or 0; from moves past it.
  int NextNameFrom(std::string_view list, std::size_t& from);
  // The next place from at on of the argument's rarest character, in
  // either case, or kNoMore.
  std::size_t NextRareFrom(std::string_view list, std::size_t at);

  std::string wanted_;             // upper-cased, without the blanks around it
  std::size_t rare_ = kNotChosen;  // the place in wanted_ of its rarest character
  // Where each case of that character was last found in the list.
  std::size_t upperAt_ = kNotLooked;
  std::size_t lowerAt_ = kNotLooked;
};

// True when argument occurs in text, by the rule of SearchFragment.
bool SSRCH(std::string_view argument, std::string_view text);

}  // namespace qb
