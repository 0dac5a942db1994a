// Another program holding an SQLite database's write lock: the sqlite3
// shell in a process of its own, inside a transaction begun with BEGIN
// IMMEDIATE, until the holder goes (its input closes, and the transaction
// is rolled back as the shell ends).
#pragma once

#include <string>

namespace qb::test {

class SqliteWriter {
 public:
  // Starts sqlite3 on path and waits until it holds the write lock; held()
  // tells whether it does.
  explicit SqliteWriter(const std::string& path);
  ~SqliteWriter();
  SqliteWriter(const SqliteWriter&) = delete;
  SqliteWriter& operator=(const SqliteWriter&) = delete;

  bool held() const { return held_; }
  // Ends the transaction and the process.
  void Release();

 private:
  int pid_ = -1;
  int input_ = -1;
  bool held_ = false;
};

}  // namespace qb::test
