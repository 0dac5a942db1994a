// File modes that bind a test running as root: tests of what a program
// does with a file or folder it may not read would otherwise pass over the
// case wherever they run as root, CI among them.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qb::test {

// While it lives, the calling thread reads and searches only what the modes
// allow, root or not: its effective capabilities to pass over them are set
// aside (a thread's own, kept in its permitted set and given back at the
// end). A process it starts gets them back at exec: start that one with
// BoundByModes instead.
class ModesBindRoot {
 public:
  ModesBindRoot() {
    if (::geteuid() != 0) {
      ok_ = true;
      return;
    }
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct bound[_LINUX_CAPABILITY_U32S_3] = {saved_[0], saved_[1]};
    bound[0].effective &= ~(Bit(CAP_DAC_OVERRIDE) | Bit(CAP_DAC_READ_SEARCH));
    ok_ = ::syscall(SYS_capset, &header_, bound) == 0;
    restore_ = ok_;
  }
  ~ModesBindRoot() {
    if (restore_) (void)::syscall(SYS_capset, &header_, saved_);
  }
  ModesBindRoot(const ModesBindRoot&) = delete;
  ModesBindRoot& operator=(const ModesBindRoot&) = delete;

  // False when the capabilities could not be set aside (the test should
  // then skip what it cannot show).
  bool ok() const { return ok_; }

 private:
  static constexpr unsigned Bit(int capability) { return 1U << capability; }

  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3] = {};
  bool ok_ = false;
  bool restore_ = false;
};

// argv run so that file modes bind it even as root: as root, under setpriv,
// without the capabilities to pass over them.
inline std::vector<std::string> BoundByModes(std::vector<std::string> argv) {
  if (::geteuid() != 0) return argv;
  const std::string dropped = "-dac_override,-dac_read_search";
  argv.insert(argv.begin(), {"setpriv", "--inh-caps=" + dropped, "--bounding-set=" + dropped});
  return argv;
}

}  // namespace qb::test
