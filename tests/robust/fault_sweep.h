// Sweeps an injected I/O failure over every call of a command: the command
// runs once cleanly to learn its outcome and how many writes, reads, flushes
// and renames it makes, then once more for each k with the k-th such call
// failing (ENOSPC, EIO, and a write torn in half by a full disk).
//
// After every failure: a command that did not finish as the clean run did
// has told the user (the warning sound); every file in the home is either
// as it was before or as the clean run left it, except catalogs, which must
// load and in which each disk is either as before or as the clean run left
// it (disks the command did not mean to touch are there, byte for byte).
// A failed read of a diskette may leave the disk catalogued in part (its
// list as the clean run has it, some entries left out) when the user was
// told.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/fault_plan.h"
#include "support/session_fixture.h"

namespace qb::test {

// One program session on a fresh home folder.
using World = SessionWorld;

struct SweepCase {
  std::string name;
  // Lays out the home (and drives) and opens the session's catalog.
  std::function<void(World&)> setup;
  // Runs the command; the keys it needs are typed by setup.
  std::function<void(World&)> command;
};

// Every file of the home folder (not below it) by name; nullopt: absent.
using HomeFiles = std::map<std::string, std::string>;
HomeFiles ReadHome(const std::string& home);

struct SweepTally {
  int runs = 0;                   // faulted runs made
  std::map<FaultOp, long> calls;  // calls of each kind in the clean run
};

// Runs the sweep with gtest failures for each broken promise; returns what
// it did, so tests can also check that it reached the calls they expect.
SweepTally SweepFaults(const SweepCase& c);

// One test over every sweep; each suite of cases instantiates it.
class FaultSweepTest : public ::testing::TestWithParam<SweepCase> {};

// The case's name with only its letters and digits, as gtest wants it.
std::string SweepCaseName(const ::testing::TestParamInfo<SweepCase>& info);

}  // namespace qb::test
