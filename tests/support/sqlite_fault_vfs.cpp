/*
 * Puts a counting, failing layer over SQLite's default VFS. The constructor copies that VFS into
 * gVfs, swaps in its own xOpen and registers the copy as the default. Each file opened through it
 * holds the real file right after the wrapper. Its kMethods forward every call to the real file,
 * but read, write, truncate and sync first ask Consult. Consult counts these calls in process-wide
 * atomics, because the static Arm and Disarm set them and the index is written from another thread
 * too.
 */
#include "support/sqlite_fault_vfs.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace qb::test {

namespace {

// The index is written on a thread of its own too.
std::atomic<long> gCalls{0};
// The 1-based call number that fails or crashes.
std::atomic<long> gFailAt{0};
std::atomic<bool> gCrash{false};
// While false, Consult neither counts nor fails anything.
std::atomic<bool> gArmed{false};
std::atomic<bool> gFailed{false};

// Kept in static storage because SQLite holds the pointer for as long as the VFS is registered.
sqlite3_vfs gVfs;
sqlite3_vfs* gReal = nullptr;

// SQLite's file, then the one of the VFS below it.
struct FaultFile {
  // Must stay the first member, so the sqlite3_file pointer SQLite passes in is also the
  // FaultFile.
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file)->real; }

// SQLITE_OK, or the code this call fails with.
int Consult(int failure) {
  if (!gArmed.load()) return SQLITE_OK;
  // The atomic increment gives each call a distinct number even across threads, so only one call
  // can match. A failAt of 0 never matches, because counting starts at 1.
  const long n = ++gCalls;
  if (n != gFailAt.load()) return SQLITE_OK;
  // The process ends before the real call is made, so the file is left as it was before that call.
  if (gCrash.load()) ::_exit(SqliteFaultVfs::kCrashStatus);
  gFailed = true;
  return failure;
}

// Close is never counted or failed, so the real file is always released.
int Close(sqlite3_file* f) {
  sqlite3_file* real = Real(f);
  return real->pMethods->xClose(real);
}
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  if (int rc = Consult(SQLITE_IOERR_READ)) return rc;
  return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  if (int rc = Consult(SQLITE_FULL)) return rc;
  return Real(f)->pMethods->xWrite(Real(f), buffer, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (int rc = Consult(SQLITE_IOERR_TRUNCATE)) return rc;
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  if (int rc = Consult(SQLITE_IOERR_FSYNC)) return rc;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
  return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
}

// Version 3 means SQLite may call the shared-memory and fetch methods, and these are forwarded
// unchanged.
const sqlite3_io_methods kMethods = {
    .iVersion = 3,
    .xClose = Close,
    .xRead = Read,
    .xWrite = Write,
    .xTruncate = Truncate,
    .xSync = Sync,
    .xFileSize = FileSize,
    .xLock = Lock,
    .xUnlock = Unlock,
    .xCheckReservedLock = CheckReservedLock,
    .xFileControl = FileControl,
    .xSectorSize = SectorSize,
    .xDeviceCharacteristics = DeviceCharacteristics,
    .xShmMap = ShmMap,
    .xShmLock = ShmLock,
    .xShmBarrier = ShmBarrier,
    .xShmUnmap = ShmUnmap,
    .xFetch = Fetch,
    .xUnfetch = Unfetch,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* wrapped = reinterpret_cast<FaultFile*>(file);
  // The real file lives in the bytes just after the FaultFile, because szOsFile reserves room for
  // both.
  wrapped->real = reinterpret_cast<sqlite3_file*>(wrapped + 1);
  wrapped->base.pMethods = nullptr;
  const int rc = gReal->xOpen(gReal, name, wrapped->real, flags, outFlags);
  // The wrapper's methods are set only when the real open set its own, so Close is only reached
  // when there is a real file to close.
  if (wrapped->real->pMethods != nullptr) wrapped->base.pMethods = &kMethods;
  return rc;
}

}  // namespace

// gReal is captured on the first construction only; later instances re-register the same gVfs.
// before_ is whatever was the default at this moment.
SqliteFaultVfs::SqliteFaultVfs() {
  before_ = sqlite3_vfs_find(nullptr);
  if (gReal == nullptr) {
    gReal = before_;
    // Copying the whole struct keeps every other method of the real VFS, so xOpen and the file
    // size are all that differ.
    std::memcpy(&gVfs, gReal, sizeof gVfs);
    gVfs.zName = "qb-faults";
    gVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + gReal->szOsFile;
    gVfs.xOpen = Open;
    gVfs.pNext = nullptr;
  }
  // The 1 makes it the default VFS for connections opened from now on.
  sqlite3_vfs_register(&gVfs, 1);
}

SqliteFaultVfs::~SqliteFaultVfs() {
  Disarm();
  sqlite3_vfs_unregister(&gVfs);
  if (before_ != nullptr) sqlite3_vfs_register(before_, 1);
}

// gArmed is set last, so a thread that sees it armed also sees the new count and target.
void SqliteFaultVfs::Arm(const SqliteFault& fault) {
  gCalls = 0;
  gFailed = false;
  gFailAt = fault.failAt;
  gCrash = fault.crash;
  gArmed = true;
}

void SqliteFaultVfs::Disarm() { gArmed = false; }

long SqliteFaultVfs::Calls() { return gCalls.load(); }

bool SqliteFaultVfs::Failed() { return gFailed.load(); }

}  // namespace qb::test
