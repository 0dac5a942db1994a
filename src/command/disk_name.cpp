#include "command/disk_name.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "catalog/catalog_format.h"
#include "catalog/name_chars.h"
#include "command/command_io.h"
#include "platform/short_names.h"

namespace qb {

namespace {

// The most characters a shortened name keeps of the end: one of the start
// stays, so that names of one kind still look alike.
constexpr int kMostEndKept = kDiskNameSize - 1;

// The length of the UTF-8 sequence that starts with lead; 1 for a stray byte.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// How many digits name ends in.
int TrailingDigits(std::string_view name) {
  int digits = 0;
  while (static_cast<std::size_t>(digits) < name.size() &&
         std::isdigit(static_cast<unsigned char>(
             name[name.size() - 1 - static_cast<std::size_t>(digits)])) != 0) {
    ++digits;
  }
  return digits;
}

}  // namespace

std::string NameFromPath(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (const auto slash = path.rfind('/'); slash != std::string_view::npos)
    path.remove_prefix(slash + 1);
  // ".hidden" has no extension: its name is all of it.
  if (const auto dot = path.rfind('.'); dot != std::string_view::npos && dot > 0)
    path = path.substr(0, dot);
  std::string name;
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t length =
        std::min(SequenceLength(static_cast<unsigned char>(path[i])), path.size() - i);
    const std::optional<std::string> code = HostNameToCp437(path.substr(i, length));
    i += length;
    if (!code || code->size() != 1) continue;
    const char c = UpperCased(*code)[0];
    if (kForbiddenChars.find(c) != std::string_view::npos) continue;
    if (c == ' ' && name.empty()) continue;
    name += c;
  }
  return WithoutTrailingBlanks(name);
}

std::string DiskNameOf(std::string_view name, int endKept) {
  const auto size = static_cast<std::size_t>(kDiskNameSize);
  if (endKept <= 0 || name.size() <= size) return WithoutTrailingBlanks(name.substr(0, size));
  const auto end = static_cast<std::size_t>(endKept);
  return WithoutTrailingBlanks(std::string(name.substr(0, size - end)) +
                               std::string(name.substr(name.size() - end)));
}

std::string LabelFromName(std::string_view path) { return DiskNameOf(NameFromPath(path), 0); }

bool NameGivesDisk(std::string_view path, std::string_view disk) {
  const std::string name = NameFromPath(path);
  if (name.empty()) return false;
  for (int endKept = 0; endKept <= kMostEndKept; ++endKept) {
    if (DiskNameOf(name, endKept) == disk) return true;
  }
  return false;
}

std::vector<RunDiskName> DiskNamesOfRun(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (const std::string& path : paths) names.push_back(NameFromPath(path));
  // The distinct names by the 11 characters they are cut to, in the order
  // first met.
  std::map<std::string, std::set<std::string>> byCut;
  std::vector<std::string> cuts;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    auto [group, added] = byCut.try_emplace(DiskNameOf(name, 0));
    if (added) cuts.push_back(group->first);
    group->second.insert(name);
  }
  // Every cut name stays taken: the names that keep it, and the shortened
  // ones must not meet it either.
  std::set<std::string> taken(cuts.begin(), cuts.end());
  std::map<std::string, int> endKeptOf;
  for (const std::string& cut : cuts) {
    const std::set<std::string>& group = byCut[cut];
    if (group.size() < 2) continue;
    std::vector<std::string> longer;
    for (const std::string& name : group) {
      if (name.size() > static_cast<std::size_t>(kDiskNameSize)) longer.push_back(name);
    }
    // The ends each name keeps: first its number (the digits it ends in),
    // the same for a name wherever it is met; else as few characters as
    // tell the group apart, all of one length.
    std::vector<std::map<std::string, int>> choices;
    std::map<std::string, int> numbers;
    for (const std::string& name : longer) {
      const int digits = TrailingDigits(name);
      if (digits == 0) break;
      numbers[name] = std::min(digits, kMostEndKept);
    }
    if (numbers.size() == longer.size()) choices.push_back(std::move(numbers));
    for (int endKept = 1; endKept <= kMostEndKept; ++endKept) {
      std::map<std::string, int>& choice = choices.emplace_back();
      for (const std::string& name : longer) choice[name] = endKept;
    }
    for (const std::map<std::string, int>& choice : choices) {
      std::set<std::string> made;
      for (const auto& [name, endKept] : choice) made.insert(DiskNameOf(name, endKept));
      const bool distinct = made.size() == longer.size() &&
                            std::none_of(made.begin(), made.end(), [&](const std::string& name) {
                              return taken.count(name) != 0;
                            });
      if (!distinct) continue;
      taken.insert(made.begin(), made.end());
      endKeptOf.insert(choice.begin(), choice.end());
      break;
    }
  }
  std::vector<RunDiskName> result;
  result.reserve(names.size());
  for (const std::string& name : names) {
    const auto kept = endKeptOf.find(name);
    const int endKept = kept == endKeptOf.end() ? 0 : kept->second;
    result.push_back({DiskNameOf(name, endKept), endKept});
  }
  return result;
}

}  // namespace qb
