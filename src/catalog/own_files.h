// The program's own files, told apart from every other host file by the one
// rule of FindOwnFileName: every file of the home whose name is one of
// theirs, and the catalog open now wherever its file is. A host file is one
// of them when it is the same file (device and inode), however it is
// reached (a link, a hard link, a folder mapped over the home), or when its
// name would be one of theirs in the home, in any case of its letters.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "platform/own_file_rule.h"

namespace qb {

class OwnFiles final : public OwnFileRule {
 public:
  // home is read at each question (it may be set after this is made); an
  // empty home is the current folder. open is the catalog the program has open.
  OwnFiles(const std::string& home, const Catalog& open) : home_(home), open_(open) {}

  std::string OwnFileAt(const std::string& path) const override;
  std::string OwnFileOpenAs(int fd) const override;
  // The same for a write that replaces the own file named itself in the
  // home (the report file): any other own file the write at path would
  // replace, through a link or as another name of the same file.
  std::string OtherOwnFileAt(const std::string& path, std::string_view itself) const;

 private:
  // The own file that is the file of device and inode, but for the home's
  // entry named skipped; empty when none.
  std::string OwnFileWithId(dev_t device, ino_t inode, std::string_view skipped = {}) const;
  std::string Home() const;

  const std::string& home_;
  const Catalog& open_;
};

}  // namespace qb
