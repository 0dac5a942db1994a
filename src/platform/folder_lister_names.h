// The names one listing of a host folder found: each entry's host name, DOS
// name and kind, found again by either name at once. A volume keeps those of
// the folders it looked into, so that a run of lookups in one folder (the
// hashing of every file of a diskette held open) lists it once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qb {

class FolderNames {
 public:
  struct Listed {
    std::string host;
    std::string name;        // the DOS name
    unsigned char type = 0;  // as readdir gave it
    bool folder = false;
  };
  // What a name leads to: the first entry, in host-name order, that shows
  // under it, and whether another one shows under it too.
  struct Match {
    std::size_t index = 0;
    bool shared = false;
  };

  FolderNames() = default;
  // entries in host-name order.
  explicit FolderNames(std::vector<Listed> entries);

  // Matched as SameFileName matches them: equal but for the case of a-z.
  std::optional<Match> ByName(std::string_view name) const { return Find(byName_, name); }
  std::optional<Match> ByHost(std::string_view host) const { return Find(byHost_, host); }
  const Listed& operator[](std::size_t index) const { return entries_[index]; }

 private:
  using Index = std::unordered_map<std::string, Match>;
  static void Add(Index& index, std::string_view name, std::size_t at);
  static std::optional<Match> Find(const Index& index, std::string_view name);

  std::vector<Listed> entries_;
  Index byName_;
  Index byHost_;
};

// The names of the folders a volume has listed, by host path.
using ListedFolders = std::unordered_map<std::string, FolderNames>;

}  // namespace qb
