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
  // The number of the next entry from byte from of upper_ whose name holds
  // the argument, or 0; from moves past it.
  int NextNameFrom(std::size_t& from);

  std::string wanted_;  // upper-cased, without the blanks around it
  std::string upper_;   // the text upper-cased, reused from call to call
};

// True when argument occurs in text, by the rule of SearchFragment.
bool SSRCH(std::string_view argument, std::string_view text);

}  // namespace qb
