// libarchive, loaded the first time a compressed image is met rather than
// at every start: with its own dependencies (XML, ICU, compression, crypto)
// it used to cost each start of the program, and of every shell command,
// more than the rest of the start-up together.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace qb {

// The calls the image unpacker makes, with libarchive's own types.
struct ArchiveLibrary {
  decltype(&archive_read_new) readNew = nullptr;
  decltype(&archive_read_free) readFree = nullptr;
  decltype(&archive_read_support_filter_gzip) supportFilterGzip = nullptr;
  decltype(&archive_read_support_filter_bzip2) supportFilterBzip2 = nullptr;
  decltype(&archive_read_support_filter_xz) supportFilterXz = nullptr;
  decltype(&archive_read_support_format_raw) supportFormatRaw = nullptr;
  decltype(&archive_read_support_format_zip) supportFormatZip = nullptr;
  decltype(&archive_read_support_format_7zip) supportFormat7zip = nullptr;
  decltype(&archive_read_open_fd) openFd = nullptr;
  decltype(&archive_read_next_header) nextHeader = nullptr;
  decltype(&archive_read_data) readData = nullptr;
  decltype(&archive_entry_filetype) entryFiletype = nullptr;
  decltype(&archive_entry_is_encrypted) entryIsEncrypted = nullptr;
};

// The library, loaded once (safe from any thread); nullptr when it cannot be
// loaded, and then why says so. Call it before forking a child that needs it,
// so that the child does not load it under its limits.
const ArchiveLibrary* LoadArchiveLibrary(std::string* why = nullptr);

}  // namespace qb
