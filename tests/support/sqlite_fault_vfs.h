// A seam for the index's crash and failure tests: SQLite does its file I/O
// through its own layer, not the program's, so the program's fault plan
// never reaches it. While a SqliteFaultVfs lives, every connection opened in
// this process goes through a VFS over SQLite's own that counts the calls
// that read, write, sync or truncate a file (the index, its WAL, a journal)
// and makes the chosen one fail, or ends the process there as a crash would.
#pragma once

#include <sqlite3.h>

namespace qb::test {

struct SqliteFault {
  // The 1-based call that fails; 0 fails none and only counts.
  long failAt = 0;
  // Ends the process at that call (before it is made) instead of failing it.
  bool crash = false;
};

class SqliteFaultVfs {
 public:
  // Registers the VFS as the default one; the one before is the default
  // again once this is gone.
  SqliteFaultVfs();
  ~SqliteFaultVfs();
  SqliteFaultVfs(const SqliteFaultVfs&) = delete;
  SqliteFaultVfs& operator=(const SqliteFaultVfs&) = delete;

  // Starts counting from zero under fault.
  static void Arm(const SqliteFault& fault);
  static void Disarm();
  // Calls counted since the last Arm.
  static long Calls();
  // True once the armed fault has failed its call.
  static bool Failed();

  // The code a crash ends the process with.
  static constexpr int kCrashStatus = 86;

 private:
  sqlite3_vfs* before_ = nullptr;
};

}  // namespace qb::test
