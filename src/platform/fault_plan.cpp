/*
 * Keeps the process-wide state behind the fault hooks: one armed FaultPlan with a call count per
 * operation, and a list of medium faults with read and hit counters. The inline hooks check an
 * armed flag and only then call Consult or ConsultMedium, which count the call and return the
 * errno to inject, or 0. Arming resets the counts. Disarming a plan only drops its flag, but
 * disarming medium faults also empties the list.
 */
#include "platform/fault_plan.h"

#include <array>
#include <thread>

namespace qb {

namespace {
FaultPlan gPlan;
std::array<long, kFaultOpCount> gCounts{};
bool gInjected = false;

std::vector<MediumFault> gMediumFaults;
long gMediumReads = 0;
long gMediumHits = 0;
}  // namespace

namespace fault_detail {
// The program does its file I/O on one thread; a plain flag is enough.
bool armed = false;

bool mediumArmed = false;

int ConsultMedium(std::uint64_t offset, std::size_t size) {
  ++gMediumReads;
  for (MediumFault& fault : gMediumFaults) {
    // A fault matches when the read overlaps [begin, end): a 512-byte read at 1024 touches a fault
    // at [1500, 1600). A fault with 0 failures left is spent, and a negative count never runs out.
    if (offset >= fault.end || offset + size <= fault.begin || fault.failures == 0) continue;
    ++gMediumHits;
    if (fault.failures > 0) --fault.failures;
    if (fault.delay.count() > 0) std::this_thread::sleep_for(fault.delay);
    // Only the first matching fault in the list applies.
    return fault.error;
  }
  return 0;
}

int Consult(FaultOp op, bool* torn) {
  const long n = ++gCounts[static_cast<std::size_t>(op)];
  // Only the failAt-th call of op fails; counts start at 1, so failAt 0 never matches.
  if (op != gPlan.op || n != gPlan.failAt) return 0;
  gInjected = true;
  if (torn != nullptr) *torn = gPlan.torn;
  return gPlan.error;
}
}  // namespace fault_detail

void ArmFaultPlan(const FaultPlan& plan) {
  gPlan = plan;
  gCounts.fill(0);
  gInjected = false;
  fault_detail::armed = true;
}

void DisarmFaultPlan() { fault_detail::armed = false; }

long FaultCallCount(FaultOp op) { return gCounts[static_cast<std::size_t>(op)]; }

bool FaultInjected() { return gInjected; }

void ArmMediumFaults(std::vector<MediumFault> faults) {
  gMediumFaults = std::move(faults);
  gMediumReads = 0;
  gMediumHits = 0;
  fault_detail::mediumArmed = true;
}

void DisarmMediumFaults() {
  fault_detail::mediumArmed = false;
  gMediumFaults.clear();
}

long MediumReadCount() { return gMediumReads; }

long MediumFaultHits() { return gMediumHits; }

}  // namespace qb
