// A process-wide plan of I/O failures for the tests: the k-th write, read,
// flush or rename that File makes from the moment the plan is armed fails
// with a chosen errno, so the real code paths meet a full disk or a dying
// medium at any step; or the k-th opening of a file with no name, as on a
// file system that has none. Nothing arms a plan outside the tests;
// unarmed, File pays one test of a flag per call.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qb {

enum class FaultOp { kWrite, kRead, kFlush, kRename, kUnnamed };
inline constexpr int kFaultOpCount = 5;

struct FaultPlan {
  FaultOp op = FaultOp::kWrite;
  // The 1-based call of op that fails; 0 fails none and only counts calls.
  long failAt = 0;
  int error = 0;
  // A failing write that extends the file first puts down what fits, as a
  // disk that fills up in the middle of a write does: the bytes up to the old
  // end of the file and half of the rest.
  bool torn = false;
};

// Starts counting calls from zero under plan; replaces an armed plan.
void ArmFaultPlan(const FaultPlan& plan);
// Stops failing and counting; the counts stay readable.
void DisarmFaultPlan();
// Calls of op seen since the plan was armed.
long FaultCallCount(FaultOp op);
// True once the armed plan has injected its failure.
bool FaultInjected();

namespace fault_detail {
extern bool armed;
[[nodiscard]] int Consult(FaultOp op, bool* torn);
}  // namespace fault_detail

// For File: 0, or the errno this call must fail with (torn tells a write to
// put half its bytes down first).
[[nodiscard]] inline int InjectedFault(FaultOp op, bool* torn = nullptr) {
  if (!fault_detail::armed) return 0;
  return fault_detail::Consult(op, torn);
}

// Arms a plan for a scope and disarms it on the way out.
class ScopedFaultPlan {
 public:
  explicit ScopedFaultPlan(const FaultPlan& plan) { ArmFaultPlan(plan); }
  ~ScopedFaultPlan() { DisarmFaultPlan(); }
  ScopedFaultPlan(const ScopedFaultPlan&) = delete;
  ScopedFaultPlan& operator=(const ScopedFaultPlan&) = delete;
};

// A stretch of a diskette that cannot be read, for the tests: every read
// the drive layer makes of an image file or device (FatDevice) that touches
// bytes [begin, end) of it fails with error, after delay, as a drive that
// tries in vain takes its time; the first `failures` such reads only, when
// that is not negative (a sector that reads at a retry). This stands in for
// a diskette drive with a failing sector where the system offers no
// device-mapper error target: while faults are armed, an image file opened
// is read as a block device is.
struct MediumFault {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  int error = EIO;
  std::chrono::milliseconds delay{0};
  long failures = -1;
};

// Replaces the faults armed before, and starts counting reads from zero.
void ArmMediumFaults(std::vector<MediumFault> faults);
void DisarmMediumFaults();
// Reads the drive layer made of media since the faults were armed, and of
// those the ones that touched a fault.
long MediumReadCount();
long MediumFaultHits();

namespace fault_detail {
extern bool mediumArmed;
[[nodiscard]] int ConsultMedium(std::uint64_t offset, std::size_t size);
}  // namespace fault_detail

inline bool MediumFaultsArmed() { return fault_detail::mediumArmed; }

// For FatDevice: 0, or the errno a read of size bytes at offset must fail with.
[[nodiscard]] inline int InjectedMediumFault(std::uint64_t offset, std::size_t size) {
  if (!fault_detail::mediumArmed) return 0;
  return fault_detail::ConsultMedium(offset, size);
}

class ScopedMediumFaults {
 public:
  explicit ScopedMediumFaults(std::vector<MediumFault> faults) {
    ArmMediumFaults(std::move(faults));
  }
  ~ScopedMediumFaults() { DisarmMediumFaults(); }
  ScopedMediumFaults(const ScopedMediumFaults&) = delete;
  ScopedMediumFaults& operator=(const ScopedMediumFaults&) = delete;
};

}  // namespace qb
