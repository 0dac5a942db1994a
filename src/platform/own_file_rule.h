// What no write of the program may delete, replace or newly make: a file
// the program keeps for itself (its catalogs, settings, report file, ...).
// The layer that knows those files says which host file is one; the writers
// below it (the drives, the shell's outputs) only ask.
#pragma once

#include <string>

namespace qb {

class OwnFileRule {
 public:
  virtual ~OwnFileRule() = default;
  // The name of the program's own file that a write to the host path would
  // delete or replace (the file there, through links, is one: the same
  // device and inode), or would make (path names one in the home). Empty
  // when it is none.
  [[nodiscard]] virtual std::string OwnFileAt(const std::string& path) const = 0;
  // The same for an open file (standard output as the shell gave it).
  [[nodiscard]] virtual std::string OwnFileOpenAs(int fd) const = 0;
};

}  // namespace qb
