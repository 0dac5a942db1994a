// What lies beside the index before SQLite opens it. SQLite replays a
// rollback journal (NAME.QXI-journal) or a WAL (NAME.QXI-wal) it finds when
// it is the first to open the file, and neither names its database: another
// index's, copied here, would be written into this one. So before the open:
// - a journal of a program that has the index open now is live: left alone
//   (SQLite's locks on the index and its -shm show such a program; this
//   process's own opens are in open_indexes.h);
// - a WAL left over is replayed only when it is the index's own, the one
//   its record names (wal_record.h); one SQLite could take nothing from (no
//   commit in it: a write stopped before its commit) stays too;
// - a rollback journal that holds no page beside an index file that holds
//   nothing (what a kill leaves while the program makes a new index) stays
//   too: SQLite deletes it;
// - anything else (another rollback journal, which the index in WAL mode never
//   writes, another WAL, something that is no file) is set aside, kept byte
//   for byte with a copy of the index under the first free NAME.QXI.Dnn
//   (NAME.QXI.Dnn-wal, -shm, -journal), as found: the index is then used as
//   it was. When the set cannot be kept, nothing is moved and the index is
//   not opened.
#pragma once

#include <string>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace qb {

class JournalCheck {
 public:
  // Empty, or what the user is told once: "The index NAME.QXI had a journal
  // it did not write beside it; kept with a copy of the index as
  // NAME.QXI.D01."
  const std::string& notice() const { return notice_; }
  // Lets other programs check the files again: once SQLite has the index
  // open and has read it (its locks then show it).
  void End() { lock_.reset(); }

 private:
  friend Result<JournalCheck> CheckIndexJournals(const std::string& path);
  UniqueFd lock_;
  std::string notice_;
};

// Checks the journals beside the index at path, which is a plain file or
// missing. Two programs never check one index at once: the check waits a
// while for another one to end. A failure's message tells why the index is
// not opened ("the file system refuses locks", "a journal it did not write
// lies beside it and could not be kept aside: ...").
Result<JournalCheck> CheckIndexJournals(const std::string& path);

}  // namespace qb
