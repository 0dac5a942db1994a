// Opening the program's files by name: whatever lies under the name, the
// open never waits, and only the kind of file asked for is kept open.
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"
#include "support/watchdog.h"

namespace qb {
namespace {

// A unix socket bound at path, open while the object lives.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~BoundSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

TEST(FileOpenTest, OnlyTheKindAskedForIsOpened) {
  TempFolder folder;
  const std::string plain = folder.Write("plain.dat", "data");
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string link = folder / "link";
  std::filesystem::create_symlink(fifo, link);
  const std::string dir = folder.MakeFolder("dir");
  // A short path: socket names are limited to about 100 bytes.
  TempFolder sockets;
  BoundSocket socket(sockets / "s");
  ASSERT_TRUE(socket.bound());

  using Mode = File::Mode;
  using Kind = File::Kind;
  const struct {
    const char* what;
    std::string path;
    Mode mode;
    Kind kind;
    int result;
  } cases[] = {
      {"plain file", plain, Mode::kRead, Kind::kPlainFile, 0},
      {"plain file to write", plain, Mode::kReadWrite, Kind::kPlainFile, 0},
      {"plain file as an image", plain, Mode::kRead, Kind::kImage, 0},
      {"fifo", fifo, Mode::kRead, Kind::kPlainFile, File::kWrongKind},
      {"fifo to write", fifo, Mode::kReadWrite, Kind::kPlainFile, File::kWrongKind},
      {"fifo to replace", fifo, Mode::kCreateTruncate, Kind::kPlainFile, File::kWrongKind},
      {"fifo as an image", fifo, Mode::kRead, Kind::kImage, File::kWrongKind},
      {"link to a fifo", link, Mode::kRead, Kind::kPlainFile, File::kWrongKind},
      {"socket", sockets / "s", Mode::kRead, Kind::kPlainFile, File::kWrongKind},
      {"character device", "/dev/null", Mode::kReadWrite, Kind::kPlainFile, File::kWrongKind},
      {"character device as an image", "/dev/zero", Mode::kRead, Kind::kImage, File::kWrongKind},
      {"folder for a file", dir, Mode::kRead, Kind::kPlainFile, File::kWrongKind},
      {"folder", dir, Mode::kRead, Kind::kFolder, 0},
      {"file for a folder", plain, Mode::kRead, Kind::kFolder, File::kWrongKind},
  };
  test::Watchdog watchdog(20);
  for (const auto& c : cases) {
    File file;
    EXPECT_EQ(file.Open(c.path, c.mode, true, c.kind), c.result) << c.what;
    EXPECT_EQ(file.isOpen(), c.result == 0) << c.what;
    // What is kept open reads and writes as usual, waiting when it must.
    if (file.isOpen()) {
      EXPECT_EQ(::fcntl(file.fd(), F_GETFL) & O_NONBLOCK, 0) << c.what;
    }
  }
  EXPECT_EQ(ReadAll(plain), "data");
}

}  // namespace
}  // namespace qb
