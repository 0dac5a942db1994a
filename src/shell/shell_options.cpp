/*
 * Parses a shell command's arguments against a table of known options, and checks that a text is a
 * whole number within a range. ParseShellOptions walks the arguments once. It records options in
 * both given and inOrder, and operands in order. It stops at the first help request or error, and
 * keeps whatever it recorded before that point.
 */
#include "shell/shell_options.h"

#include <algorithm>
#include <charconv>

namespace qb {

ShellOptions ParseShellOptions(const std::vector<std::string>& args,
                               const std::vector<KnownOption>& known) {
  ShellOptions result;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and every argument after "--" are kept as operands.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      result.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const auto eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    // Help is checked before the table of known options, so it needs no entry there. Any "=value"
    // after it is ignored.
    if (name == "--help" || name == "-h") {
      result.help = true;
      return result;
    }
    const auto option = std::find_if(known.begin(), known.end(),
                                     [&](const KnownOption& s) { return s.name == name; });
    if (option == known.end()) {
      result.error = "unknown option '" + name + "'";
      return result;
    }
    std::string value;
    if (option->takesValue) {
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken even when it starts with '-'. For example, "--type --lines"
        // gives --type the value "--lines".
        value = args[++i];
      }
      // Both "--name=" and a value option that comes last with nothing after it end up here.
      if (value.empty()) {
        result.error = "option '" + name + "' needs a value";
        return result;
      }
    } else if (eq != std::string::npos) {
      result.error = "option '" + name + "' takes no value";
      return result;
    }
    // given keeps only the last value of a repeated option, while inOrder keeps each one.
    result.given[name] = value;
    result.inOrder.emplace_back(name, value);
  }
  return result;
}

bool ParseBoundedNumber(std::string_view text, int min, int max, int& value) {
  int number = 0;
  // The whole text must be digits, with an optional leading '-'. "12x", " 12" and an out-of-range
  // number all fail, and in each case value is left unchanged.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end != text.data() + text.size() || number < min || number > max)
    return false;
  value = number;
  return true;
}

}  // namespace qb
