#include "platform/image_decoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/archive_library.h"
#include "platform/dos_codes.h"
#include "platform/dos_errors.h"
#include "platform/dsk_sectors.h"
#include "platform/image_unpack.h"
#include "platform/unique_fd.h"

namespace qb {

namespace {

using Clock = std::chrono::steady_clock;

// What the child writes to its status pipe when it is done. The sectors
// themselves, then the numbers of the missing ones and of those read with a
// data error (32 bits each), are in the memory file.
struct ChildReport {
  std::int32_t code = dos::kDataError;
  std::int32_t images = 0;
  std::int32_t tooLarge = 0;
  std::uint32_t sectorBytes = 0;
  std::uint32_t trackSectors = 0;
  std::uint32_t heads = 0;
  std::uint32_t firstSector = 1;
  std::uint32_t unused = 0;
  std::uint64_t imageBytes = 0;
  std::uint64_t missing = 0;
  std::uint64_t dataErrors = 0;
};

// How long a child that has closed its report is given to be gone.
constexpr std::chrono::milliseconds kReapSlice{5};
// Room in the child's file size limit beyond the image: its lists of bad
// sectors and the copy of the input libdsk reads.
constexpr std::uint64_t kFileSlack = 1u << 20;

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAllAt(int fd, std::uint64_t offset, void* data, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The address space this process has mapped now; 0 when it cannot tell.
std::uint64_t MappedBytes() {
  const UniqueFd statm(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC));
  if (statm.get() < 0) return 0;
  char text[64] = {};
  if (::read(statm.get(), text, sizeof text - 1) <= 0) return 0;
  const long page = ::sysconf(_SC_PAGESIZE);
  return std::strtoull(text, nullptr, 10) * static_cast<std::uint64_t>(page > 0 ? page : 4096);
}

// A folder of its own for the child's scratch files (libdsk unpacks
// TeleDisk's advanced compression into one), removed when the child is gone,
// however it ended.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base == '/' ? base : "/tmp") + "/quillbox-decode-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A memory file holding bytes, sealed so that nothing can change it any more.
UniqueFd SealedMemoryFile(const std::uint8_t* data, std::size_t size) {
  UniqueFd file(::memfd_create("quillbox-input", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (file.get() < 0 || !WriteAll(file.get(), data, size)) return UniqueFd();
  ::fcntl(file.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
  return file;
}

// The input copied whole (it is at most maxBytes) into a sealed memory file,
// so that libdsk, which opens its image for writing, never holds the user's file.
int CopyInput(int input, std::uint64_t maxBytes, UniqueFd& copy, ChildReport& report) {
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 64 * 1024> block{};
  std::uint64_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(input, block.data(), block.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return dos::kDataError;
    if (n == 0) break;
    at += static_cast<std::uint64_t>(n);
    if (at > maxBytes) {
      report.tooLarge = 1;
      return dos::kUnknownMedia;
    }
    bytes.insert(bytes.end(), block.begin(), block.begin() + n);
  }
  copy = SealedMemoryFile(bytes.data(), bytes.size());
  return copy.get() < 0 ? dos::kGeneralFailure : 0;
}

[[nodiscard]] int WriteImage(int output, const DecodedImage& image, ChildReport& report) {
  const std::vector<std::uint8_t>& bytes = image.bytes();
  const std::vector<std::uint32_t>& missing = image.missingSectors();
  const std::vector<std::uint32_t>& dataErrors = image.dataErrorSectors();
  if (!WriteAll(output, bytes.data(), bytes.size()) ||
      !WriteAll(output, missing.data(), missing.size() * sizeof(std::uint32_t)) ||
      !WriteAll(output, dataErrors.data(), dataErrors.size() * sizeof(std::uint32_t))) {
    return dos::kGeneralFailure;
  }
  const SectorLayout& layout = image.layout();
  report.sectorBytes = layout.sectorBytes;
  report.trackSectors = layout.trackSectors;
  report.heads = layout.heads;
  report.firstSector = layout.firstSector;
  report.imageBytes = bytes.size();
  report.missing = missing.size();
  report.dataErrors = dataErrors.size();
  return 0;
}

// The whole decoding, as the child does it.
ChildReport Decode(int input, ImageKind kind, std::uint64_t maxBytes, int output) {
  ChildReport report;
  ImageKind inner = kind;
  UniqueFd dskInput;
  if (IsPackedImage(kind)) {
    UnpackedImage unpacked;
    report.code = UnpackImage(input, kind, maxBytes, unpacked);
    report.images = unpacked.images;
    report.tooLarge = unpacked.tooLarge ? 1 : 0;
    if (report.code != 0) return report;
    const std::vector<std::uint8_t>& bytes = unpacked.image->bytes();
    inner = DetectImageKind(bytes.data(), bytes.size());
    // Anything but an archival format is taken as the sectors themselves.
    if (DskDriverName(inner) == nullptr) {
      report.code = WriteImage(output, *unpacked.image, report);
      return report;
    }
    dskInput = SealedMemoryFile(bytes.data(), bytes.size());
    if (dskInput.get() < 0) {
      report.code = dos::kGeneralFailure;
      return report;
    }
  } else if ((report.code = CopyInput(input, maxBytes, dskInput, report)) != 0) {
    return report;
  }
  SectorDump dump;
  report.code = ReadDskSectors("/proc/self/fd/" + std::to_string(dskInput.get()),
                               DskDriverName(inner), maxBytes, dump);
  report.tooLarge = dump.tooLarge ? 1 : 0;
  if (report.code != 0) return report;
  const DecodedImage image(std::move(dump.bytes),
                           {dump.sectorBytes, dump.trackSectors, dump.heads, dump.firstSector},
                           std::move(dump.missing), std::move(dump.dataErrors));
  report.code = WriteImage(output, image, report);
  return report;
}

struct ChildSetup {
  int input;
  int output;
  int status;
  ImageKind kind;
  const DecodeLimits* limits;
  const std::string* scratch;
  std::uint64_t mapped;
};

// A descriptor below 3 would be overwritten when the standard ones are set.
int AboveStandard(int fd) { return fd >= 3 ? fd : ::fcntl(fd, F_DUPFD, 3); }

// Closes every descriptor from 3 up but those in keep.
void CloseAllBut(std::array<int, 3> keep) {
  std::sort(keep.begin(), keep.end());
  unsigned from = 3;
  for (const int fd : keep) {
    if (static_cast<unsigned>(fd) > from) ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  ::close_range(from, ~0U, 0);
}

void Limit(int resource, std::uint64_t value) {
  const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  ::setrlimit(resource, &limit);
}

[[noreturn]] void RunChild(const ChildSetup& s) {
  // The program's own handlers (the terminal's restore among them) are not
  // the child's: a crash simply ends it.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
  }
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);  // a file past its limit fails to grow instead
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  const int input = AboveStandard(s.input);
  const int output = AboveStandard(s.output);
  const int status = AboveStandard(s.status);
  if (input < 0 || output < 0 || status < 0) ::_exit(1);
  // Nothing reaches the screen, and nothing of the program's open files
  // (the catalog, a printer pipe) stays within reach.
  const int devNull = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) {
    if (devNull >= 0) ::dup2(devNull, fd);
  }
  CloseAllBut({input, output, status});

  const auto seconds = std::chrono::ceil<std::chrono::seconds>(s.limits->time).count();
  Limit(RLIMIT_CORE, 0);
  Limit(RLIMIT_CPU, static_cast<std::uint64_t>(std::max<long long>(seconds, 1)));
  Limit(RLIMIT_FSIZE, 2 * s.limits->imageBytes + kFileSlack);
  if (s.mapped != 0) Limit(RLIMIT_AS, s.mapped + s.limits->memoryBytes);
  if (!s.scratch->empty()) {
    ::setenv("TMPDIR", s.scratch->c_str(), 1);
    ::setenv("HOME", s.scratch->c_str(), 1);  // no settings file of the user's is read
  } else {
    ::unsetenv("HOME");
  }

  if (s.limits->inChild != nullptr) s.limits->inChild();
  const ChildReport report = Decode(input, s.kind, s.limits->imageBytes, output);
  ::_exit(WriteAll(status, &report, sizeof report) ? 0 : 1);
}

// Waits for the child's report until the deadline and for the child's end;
// a child not done by then is ended by force. True when it ended by itself
// with status 0 after writing a whole report.
bool AwaitChild(pid_t pid, int status, Clock::time_point deadline, ChildReport& report) {
  std::vector<std::uint8_t> received;
  bool closed = false;
  while (!closed) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd wait{status, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    std::array<std::uint8_t, 256> block{};
    const ssize_t n = ::read(status, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) {
      closed = true;
    } else if (received.size() + static_cast<std::size_t>(n) > sizeof report) {
      break;  // more than a report: not our child's doing
    } else {
      received.insert(received.end(), block.begin(), block.begin() + n);
    }
  }
  int exitStatus = 0;
  pid_t waited = 0;
  // A child that closed its report is on its way out; one that did not, or
  // lingers past the deadline, is ended.
  while (closed) {
    waited = ::waitpid(pid, &exitStatus, WNOHANG);
    if (waited < 0 && errno == EINTR) continue;
    if (waited != 0 || Clock::now() >= deadline) break;
    ::poll(nullptr, 0, static_cast<int>(kReapSlice.count()));
  }
  if (waited == 0) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &exitStatus, 0) < 0 && errno == EINTR) {
    }
    return false;
  }
  if (waited < 0) return false;  // reaped elsewhere: its end is unknown
  if (!WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0) return false;
  if (received.size() != sizeof report) return false;
  std::memcpy(&report, received.data(), sizeof report);
  return true;
}

bool SensibleSectorBytes(std::uint32_t bytes) {
  return bytes >= 128 && bytes <= 8192 && (bytes & (bytes - 1)) == 0;
}

// The geometry a child reports, where it is one a diskette can have; else
// only its sector size (the sectors then have no addresses of their own).
SectorLayout ReportedLayout(const ChildReport& report) {
  SectorLayout layout;
  layout.sectorBytes = report.sectorBytes;
  if (report.trackSectors >= 1 && report.trackSectors <= 255 && report.heads >= 1 &&
      report.heads <= 2 && report.firstSector <= 255) {
    layout.trackSectors = report.trackSectors;
    layout.heads = report.heads;
    layout.firstSector = report.firstSector;
  }
  return layout;
}

// The image the child left in the memory file, checked against its report.
[[nodiscard]] int TakeImage(int output, const ChildReport& report, const DecodeLimits& limits,
                            std::shared_ptr<const DecodedImage>& image) {
  struct stat st {};
  if (::fstat(output, &st) != 0) return dos::kGeneralFailure;
  if (report.imageBytes > limits.imageBytes || !SensibleSectorBytes(report.sectorBytes)) {
    return dos::kDataError;
  }
  const std::uint64_t sectors = report.imageBytes / report.sectorBytes + 1;
  if (report.missing > sectors || report.dataErrors > sectors) return dos::kDataError;
  const std::uint64_t missingBytes = report.missing * sizeof(std::uint32_t);
  const std::uint64_t errorBytes = report.dataErrors * sizeof(std::uint32_t);
  if (static_cast<std::uint64_t>(st.st_size) != report.imageBytes + missingBytes + errorBytes) {
    return dos::kDataError;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(report.imageBytes));
  std::vector<std::uint32_t> missing(static_cast<std::size_t>(report.missing));
  std::vector<std::uint32_t> dataErrors(static_cast<std::size_t>(report.dataErrors));
  if (!ReadAllAt(output, 0, bytes.data(), bytes.size()) ||
      !ReadAllAt(output, report.imageBytes, missing.data(),
                 static_cast<std::size_t>(missingBytes)) ||
      !ReadAllAt(output, report.imageBytes + missingBytes, dataErrors.data(),
                 static_cast<std::size_t>(errorBytes))) {
    return dos::kDataError;
  }
  image = std::make_shared<const DecodedImage>(std::move(bytes), ReportedLayout(report),
                                               std::move(missing), std::move(dataErrors));
  return 0;
}

std::string Problem(const ChildReport& report, ImageKind kind, const DecodeLimits& limits) {
  if (report.images > 1) return "The archive holds " + std::to_string(report.images) + " images.";
  if (report.tooLarge != 0) {
    return "The image is larger than " + std::to_string(limits.imageBytes >> 20) + " MB.";
  }
  if (report.images == 0 && (kind == ImageKind::kZip || kind == ImageKind::kSevenZip)) {
    return std::string(kArchiveWithoutImage);
  }
  return "";
}

}  // namespace

int DecodeImageFile(const std::string& path, ImageKind kind, const DecodeLimits& limits,
                    std::shared_ptr<const DecodedImage>& image, std::string& problem) {
  image.reset();
  problem.clear();
  // Never waits on a fifo put where the image was.
  const UniqueFd input(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (input.get() < 0) {
    return errno == ENOENT || errno == ENOTDIR ? dos::kNotReady : DosCodeFromErrno(errno);
  }
  struct stat st {};
  if (::fstat(input.get(), &st) != 0 || !S_ISREG(st.st_mode)) return dos::kUnknownMedia;
  // Loaded here, not in the child: there it would count against the limits.
  if (std::string why; IsPackedImage(kind) && LoadArchiveLibrary(&why) == nullptr) {
    problem = "Compressed images cannot be read: " + why + ".";
    return dos::kUnknownMedia;
  }
  const UniqueFd output(::memfd_create("quillbox-image", MFD_CLOEXEC));
  int ends[2];
  if (output.get() < 0 || ::pipe2(ends, O_CLOEXEC) != 0) return dos::kGeneralFailure;
  const UniqueFd statusRead(ends[0]);
  UniqueFd statusWrite(ends[1]);
  const ScratchFolder scratch;
  const ChildSetup setup{input.get(), output.get(),    statusWrite.get(), kind,
                         &limits,     &scratch.path(), MappedBytes()};
  const auto deadline = Clock::now() + limits.time;
  const pid_t pid = ::fork();
  if (pid < 0) return dos::kGeneralFailure;
  if (pid == 0) RunChild(setup);
  statusWrite.reset();

  ChildReport report;
  if (!AwaitChild(pid, statusRead.get(), deadline, report)) return dos::kDataError;
  if (report.code == dos::kUnknownMedia) {
    problem = Problem(report, kind, limits);
    return dos::kUnknownMedia;
  }
  // Any other end is a read error: what the child counted before it failed
  // (no image yet, say) says nothing about the archive.
  if (report.code != 0) return dos::kDataError;
  return TakeImage(output.get(), report, limits, image);
}

}  // namespace qb
