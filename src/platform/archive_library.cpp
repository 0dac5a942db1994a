/*
 * Opens the libarchive shared object, binds every call the image unpacker makes, and hands out the
 * bound table or the reason it could not be had. Load runs only as the initialiser of a
 * function-local static in LoadArchiveLibrary, so the first call does the loading and every later
 * call gets that same result, success or failure, without trying again.
 */
#include "platform/archive_library.h"

#include <dlfcn.h>

namespace qb {

namespace {

// The outcome of one load: the table is usable only when ok is set, and why holds the reason
// otherwise.
struct Loaded {
  ArchiveLibrary library;
  bool ok = false;
  std::string why;
};

template <typename Function>
bool Bind(void* handle, const char* symbol, Function& function) {
  // dlsym gives nullptr for a symbol the library lacks, which Bind reports as false.
  function = reinterpret_cast<Function>(::dlsym(handle, symbol));
  return function != nullptr;
}

Loaded Load() {
  Loaded loaded;
  // Kept for the life of the program: the calls bound below point into it.
  void* handle = ::dlopen(QB_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    loaded.why = error != nullptr ? error : QB_LIBARCHIVE_SONAME " cannot be loaded";
    return loaded;
  }
  ArchiveLibrary& l = loaded.library;
  // The && chain stops at the first missing symbol, so later pointers stay nullptr and ok is
  // false.
  loaded.ok = Bind(handle, "archive_read_new", l.readNew) &&
              Bind(handle, "archive_read_free", l.readFree) &&
              Bind(handle, "archive_read_support_filter_gzip", l.supportFilterGzip) &&
              Bind(handle, "archive_read_support_filter_bzip2", l.supportFilterBzip2) &&
              Bind(handle, "archive_read_support_filter_xz", l.supportFilterXz) &&
              Bind(handle, "archive_read_support_format_raw", l.supportFormatRaw) &&
              Bind(handle, "archive_read_support_format_zip", l.supportFormatZip) &&
              Bind(handle, "archive_read_support_format_7zip", l.supportFormat7zip) &&
              Bind(handle, "archive_read_open_fd", l.openFd) &&
              Bind(handle, "archive_read_next_header", l.nextHeader) &&
              Bind(handle, "archive_read_data", l.readData) &&
              Bind(handle, "archive_entry_filetype", l.entryFiletype) &&
              Bind(handle, "archive_entry_is_encrypted", l.entryIsEncrypted);
  if (!loaded.ok) loaded.why = QB_LIBARCHIVE_SONAME " lacks a call this program makes";
  return loaded;
}

}  // namespace

const ArchiveLibrary* LoadArchiveLibrary(std::string* why) {
  // A static local is initialised once even under concurrent first calls, which is what makes the
  // call usable from any thread.
  static const Loaded loaded = Load();
  if (why != nullptr) *why = loaded.why;
  return loaded.ok ? &loaded.library : nullptr;
}

}  // namespace qb
