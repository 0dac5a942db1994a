// The diskettes of an add run, read ahead of the catalog on every core: each
// reader thread has drives of its own and reads by Add/Update's rules, with
// no screen and no session; the catalog, written on the caller's thread
// alone, takes the results in path order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_services.h"
#include "platform/result.h"
#include "reading/diskette_read.h"

namespace qb {

// One diskette as read, before the catalog is asked about it.
struct DisketteReading {
  // Set when the diskette goes no further: why, for the user.
  std::string skipped;
  // The disk name (11 characters, blank-padded) and the label on the
  // diskette itself (empty when it has none, named then after its path).
  std::string label;
  std::string driveLabel;
  // What was read, or why nothing was (read_error; the message of a read
  // that failed is the one for the user).
  Result<DisketteContents> contents = Fail(read_error::kUnreadable);
};

struct DisketteReadOptions {
  std::string home;
  bool archives = false;
  // The digests of each image and file (ReadingOptions::hashes).
  bool hashes = true;
  // The disk names of unlabelled diskettes, one per path (DiskNamesOfRun);
  // none without --label-from-name: such a diskette is skipped.
  std::vector<std::string> namesFromPaths;
};

struct Reader;

class DisketteReaders {
 public:
  // Starts reading paths at once.
  DisketteReaders(const DisketteReadOptions& options, const std::vector<std::string>& paths);
  DisketteReaders(const DisketteReaders&) = delete;
  DisketteReaders& operator=(const DisketteReaders&) = delete;
  // Stops the readers, read or not.
  ~DisketteReaders();

  // The reading of the next path in order, waiting for it. Called once
  // for each path.
  DisketteReading Next();

 private:
  void Read();

  const DisketteReadOptions& options_;
  const std::vector<std::string>& paths_;
  std::size_t ahead_ = 0;  // readings that may wait for the caller
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t claimed_ = 0;  // paths handed to readers
  std::size_t taken_ = 0;    // readings handed to the caller
  bool stopping_ = false;
  // The readings from taken_ on, as they come.
  std::deque<std::optional<DisketteReading>> ready_;
  std::vector<std::jthread> threads_;
  // Reads on the caller's thread when no thread could be started.
  std::unique_ptr<Reader> inlineReader_;
};

// Reads the diskette at path, mapped to drive A: of dos; an unlabelled one
// is named named (skipped when that is empty); events hears what the read
// meets.
DisketteReading ReadOneDiskette(DosServices& dos, const std::string& path,
                                const DisketteReadOptions& run, const std::string& named,
                                ReadEvents& events);

}  // namespace qb
