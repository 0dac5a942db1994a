#include "platform/fault_plan.h"

#include <array>

namespace qb {

namespace {
FaultPlan gPlan;
std::array<long, kFaultOpCount> gCounts{};
bool gInjected = false;
}  // namespace

namespace fault_detail {
// The program does its file I/O on one thread; a plain flag is enough.
bool armed = false;

int Consult(FaultOp op, bool* torn) {
  const long n = ++gCounts[static_cast<std::size_t>(op)];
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

}  // namespace qb
