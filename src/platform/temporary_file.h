// A file written beside its target and put in place only when whole, so
// that a failed or killed write never leaves a part under the target's name,
// nor anything else behind: the one way the program writes a file that
// replaces another (a restored file, a folder diskette's label, a shell
// command's output, the report file). Where the file system allows, the file
// has no name at all while it is written (O_TMPFILE), so a process killed by
// any signal leaves nothing; it gets a name beside the target just before it
// is renamed over it. Elsewhere it is written under a hidden name
// ".qbcopy-PID-N.tmp": an ending signal removes it (leftover_files.h), and
// the first write of a process into a folder sweeps the names left there by
// processes that are gone (SIGKILL gives them no chance to, nor a kill
// between the naming and the rename).
#pragma once

#include <string>

#include "platform/file.h"

namespace qb {

class TemporaryFile {
 public:
  TemporaryFile() = default;
  // A file not put in place is removed.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Starts the file in the folder dir: 0 or an errno value.
  [[nodiscard]] int Create(const std::string& dir);
  File& file() { return file_; }
  // Whether the file has no name while it is written.
  bool unnamed() const { return unnamed_; }
  // Flushes the file to the disk, closes it and renames it over target (in
  // the same folder), then flushes the folder: 0 or an errno value; after a
  // failure nothing is left of it and target is as it was.
  [[nodiscard]] int PutInPlace(const std::string& target);

 private:
  // A fresh hidden name in dir_, and its mark among the names the signal
  // handlers remove.
  void Name(std::string& path, int& mark);
  void Discard();

  File file_;
  std::string dir_;
  std::string path_;  // its name, once it has one
  int mark_ = -1;     // of path_ among the leftover names
  bool unnamed_ = false;
  bool placed_ = false;
};

// The temporary names of processes that are gone, removed from dir. Each
// folder is swept once per process; a name whose process still runs (or
// whose number came back to another process) stays.
void SweepLeftovers(const std::string& dir);

}  // namespace qb
