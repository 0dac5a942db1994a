// The options of one shell command: "--name", "--name VALUE" or
// "--name=VALUE", then the operands ("--" ends the options).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb {

struct KnownOption {
  std::string_view name;  // "--catalog"
  bool takesValue = false;
};

struct ShellOptions {
  std::map<std::string, std::string, std::less<>> given;     // a flag maps to ""; the last value
  std::vector<std::pair<std::string, std::string>> inOrder;  // every option given, in order
  std::vector<std::string> operands;
  bool help = false;
  std::string error;  // one line, when the arguments are wrong

  bool Has(std::string_view name) const { return given.find(name) != given.end(); }
  std::string Value(std::string_view name) const {
    const auto found = given.find(name);
    return found == given.end() ? std::string() : found->second;
  }
  // Every value of an option that may be given more than once, in order.
  std::vector<std::string> Values(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [option, value] : inOrder)
      if (option == name) values.push_back(value);
    return values;
  }
};

// args are the command's arguments, after its name.
ShellOptions ParseShellOptions(const std::vector<std::string>& args,
                               const std::vector<KnownOption>& known);

// A whole number from min to max, or no value.
bool ParseBoundedNumber(std::string_view text, int min, int max, int& value);

}  // namespace qb
