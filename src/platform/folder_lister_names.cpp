/*
 * Indexes one folder listing twice, by DOS name and by host name, upper-cased so either name finds
 * its entry whatever the case of a-z.
 */
#include "platform/folder_lister_names.h"

#include <utility>

#include "platform/text.h"

namespace qb {

FolderNames::FolderNames(std::vector<Listed> entries) : entries_(std::move(entries)) {
  byName_.reserve(entries_.size());
  byHost_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Add(byName_, entries_[i].name, i);
    Add(byHost_, entries_[i].host, i);
  }
}

void FolderNames::Add(Index& index, std::string_view name, std::size_t at) {
  // Upper-casing keeps the length, so one key is one SameFileName class.
  const auto [it, added] = index.try_emplace(UpperCased(name), Match{at, false});
  // A later duplicate keeps the earlier entry's index, first in host-name order, and only marks
  // the match shared.
  if (!added) it->second.shared = true;
}

std::optional<FolderNames::Match> FolderNames::Find(const Index& index, std::string_view name) {
  const auto it = index.find(UpperCased(name));
  if (it == index.end()) return std::nullopt;
  return it->second;
}

}  // namespace qb
