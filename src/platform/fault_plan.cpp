#include "platform/fault_plan.h"

#include <array>

namespace qb {

namespace {
FaultPlan g_plan;
std::array<long, kFaultOpCount> g_counts{};
bool g_injected = false;
}  // namespace

namespace fault_detail {
// The program does its file I/O on one thread; a plain flag is enough.
bool armed = false;

int Consult(FaultOp op, bool* torn) {
  const long n = ++g_counts[static_cast<int>(op)];
  if (op != g_plan.op || n != g_plan.failAt) return 0;
  g_injected = true;
  if (torn != nullptr) *torn = g_plan.torn;
  return g_plan.error;
}
}  // namespace fault_detail

void ArmFaultPlan(const FaultPlan& plan) {
  g_plan = plan;
  g_counts.fill(0);
  g_injected = false;
  fault_detail::armed = true;
}

void DisarmFaultPlan() { fault_detail::armed = false; }

long FaultCallCount(FaultOp op) { return g_counts[static_cast<int>(op)]; }

bool FaultInjected() { return g_injected; }

}  // namespace qb
