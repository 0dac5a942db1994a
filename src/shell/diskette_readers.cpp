#include "shell/diskette_readers.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "catalog/catalog_format.h"
#include "command/command_io.h"
#include "command/disk_label.h"
#include "platform/cp437.h"
#include "platform/home.h"
#include "platform/host_file_stamp.h"
#include "reading/diskette_mark.h"
#include "shell/shell_session.h"

namespace qb {

namespace {

constexpr char kDrive = 'A';
constexpr std::string_view kRoot = "A:\\";
// Readings kept ahead of the catalog, per reader: enough to keep every core
// busy, few enough that a long run holds little.
constexpr std::size_t kAheadPerReader = 8;
constexpr unsigned kMostReaders = 8;

// The Add/Update message, as one line for standard error.
std::string ReadFailure(const Error& error) {
  return MessageLine(DiskReadErrorText(error.message));
}

}  // namespace

DisketteReading ReadOneDiskette(DosServices& dos, const std::string& path,
                                const DisketteReadOptions& run, const std::string& named,
                                ReadEvents& events) {
  DisketteReading reading;
  // Stamped before the drive opens it, so that an image unchanged after the
  // walk need not be opened again.
  HostFileStamp stamp;
  if (const int err = ReadHostFileStamp(path, stamp); err != 0) {
    reading.skipped = std::strerror(err);
    return reading;
  }
  dos.MapDrive(kDrive, path);
  // The diskette is opened once for its label and the walk (ReadDiskette
  // ends the hold and reads its mark afresh after the walk).
  DriveHold hold = dos.HoldDrive(std::string(1, kDrive)).ValueOr({});
  Result<std::string> driveLabel = ReadDriveLabel(dos, kRoot);
  if (!driveLabel.ok()) {
    reading.skipped = ReadFailure(driveLabel.error());
    return reading;
  }
  reading.driveLabel = std::move(driveLabel).value();
  reading.label = reading.driveLabel;
  if (reading.driveLabel.empty()) {
    if (named.empty()) {
      reading.skipped = "no volume label";
      return reading;
    }
    reading.label = FixedText(named, kDiskNameSize);
  }
  if (reading.label == kEmptySlotName || reading.label == kDeletedSlotName) {
    reading.skipped =
        "disk label " + Cp437ToUtf8(WithoutTrailingBlanks(reading.label)) + " is reserved";
    return reading;
  }
  ReadingOptions options;
  options.label = WithoutTrailingBlanks(reading.driveLabel);
  options.archives = run.archives;
  options.hashes = run.hashes;
  options.stampBeforeOpen = &stamp;
  reading.contents = ReadDiskette(dos, std::string(kRoot), options, events, std::move(hold));
  if (!reading.contents.ok() && reading.contents.error().code == read_error::kUnreadable)
    reading.contents = Fail(read_error::kUnreadable, ReadFailure(reading.contents.error()));
  return reading;
}

// A reader's own drives: no catalog, no screen.
struct Reader {
  explicit Reader(const DisketteReadOptions& runOptions) : options(runOptions) {
    dos.SetProgramPath(ProgramPathIn(runOptions.home));
  }

  DisketteReading Read(const std::vector<std::string>& paths, std::size_t index) {
    static const std::string kUnnamed;
    const std::vector<std::string>& names = options.namesFromPaths;
    try {
      return ReadOneDiskette(dos, paths[index], options,
                             index < names.size() ? names[index] : kUnnamed, events);
    } catch (const std::bad_alloc&) {
      DisketteReading reading;
      reading.skipped = "not enough memory to read it";
      return reading;
    }
  }

  const DisketteReadOptions& options;
  DosServices dos;
  // The run shows nothing while it reads.
  ReadEvents events;
};

DisketteReaders::DisketteReaders(const DisketteReadOptions& options,
                                 const std::vector<std::string>& paths)
    : options_(options), paths_(paths) {
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  const std::size_t readers = std::min<std::size_t>({cores, kMostReaders, paths.size()});
  ahead_ = kAheadPerReader * readers;
  threads_.reserve(readers);
  try {
    for (std::size_t k = 0; k < readers; ++k) threads_.emplace_back([this] { Read(); });
  } catch (const std::system_error&) {
    // As many readers as the system gave; with none, Next reads itself.
  }
}

DisketteReaders::~DisketteReaders() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  threads_.clear();  // joins
}

void DisketteReaders::Read() {
  Reader reader(options_);
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] {
        return stopping_ || claimed_ >= paths_.size() || claimed_ < taken_ + ahead_;
      });
      if (stopping_ || claimed_ >= paths_.size()) return;
      index = claimed_++;
      if (ready_.size() < claimed_ - taken_) ready_.resize(claimed_ - taken_);
    }
    DisketteReading reading = reader.Read(paths_, index);
    {
      const std::lock_guard lock(mutex_);
      ready_[index - taken_] = std::move(reading);
    }
    changed_.notify_all();
  }
}

DisketteReading DisketteReaders::Next() {
  if (threads_.empty()) {
    if (!inlineReader_) inlineReader_ = std::make_unique<Reader>(options_);
    return inlineReader_->Read(paths_, taken_++);
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !ready_.empty() && ready_.front().has_value(); });
  DisketteReading reading = std::move(*ready_.front());
  ready_.pop_front();
  ++taken_;
  lock.unlock();
  changed_.notify_all();
  return reading;
}

}  // namespace qb
