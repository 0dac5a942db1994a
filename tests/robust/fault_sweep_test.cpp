// Every write, read, flush and rename of the commands that change the
// program's own files, made to fail one at a time.
#include "robust/fault_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/settings_commands.h"
#include "catalog/catalog_samples.h"
#include "catalog/catalog_test_support.h"
#include "command/settings.h"
#include "platform/keys.h"
#include "query/report_commands.h"
#include "utilities/utility_commands.h"

namespace qb {
namespace {

using test::FaultSweepTest;
using test::SweepCase;
using test::SweepCaseName;
using test::World;

// Enough Returns to get past every notice a failure can show.
constexpr const char* kNotices = "\r\r\r\r";

// Writes the given catalog bytes into the home and loads them as the session's catalog, so every
// run of a sweep starts from the same file; a failed load stops setup through ASSERT before the
// command runs.
void OpenCatalog(World& w, const std::string& name, const std::string& bytes) {
  WriteAll(w.home + "/" + name, bytes);
  w.session.settings.catalogName = name;
  ASSERT_TRUE(w.session.catalog.Load(w.session.programDir, name).ok());
}

void OpenMessy(World& w) { OpenCatalog(w, "MAIN.QX7", test::MessyCatalog()); }

// Each setup types every key its command will read before the command starts; a run that asks for
// more keys is caught by the sweep as having waited for keys.
std::vector<SweepCase> UtilityCases() {
  return {
      {"Compress",
       [](World& w) {
         OpenMessy(w);
         // The Returns dismiss any notice a failed call shows, so a faulted run ends instead of
         // waiting.
         w.term.Type(kNotices);
       },
       [](World& w) { CompressData(w.session); }},
      {"Expand",
       [](World& w) {
         OpenMessy(w);
         w.term.Type(std::string("16\r") + kNotices);
       },
       [](World& w) { ExpandData(w.session); }},
      {"Convert",
       [](World& w) {
         OpenMessy(w);
         // OLD.QXK sits in the home beside the catalog, so the sweep also checks that it stays as
         // before or as the clean run left it.
         WriteAll(w.home + "/OLD.QXK", test::OldCatalog());
         w.term.Press(kKeyEnter);
         w.term.Type(kNotices);
       },
       [](World& w) { ConvertToV7Format(w.session); }},
      {"Make a Database",
       [](World& w) {
         OpenMessy(w);
         w.term.Type(std::string("NEWDB\r40\rY\r") + kNotices);
       },
       [](World& w) { MakeDatabase(w.session); }},
      {"Sort by Disknames",
       [](World& w) {
         OpenMessy(w);
         w.term.Type(kNotices);
       },
       [](World& w) { SortByDisknames(w.session); }},
      {"Sort by Free Space",
       [](World& w) {
         OpenMessy(w);
         w.term.Type(kNotices);
       },
       [](World& w) { SortByFreeSpace(w.session); }},
  };
}

// SweepFaults does the checking; this test also requires at least one write, since a command that
// writes nothing sweeps no write failures, and prints the counts so each case's number of faulted
// runs shows.
TEST_P(FaultSweepTest, EveryFailureIsToldAndLosesNothing) {
  const test::SweepTally tally = test::SweepFaults(GetParam());
  // at() finds every kind here because SweepFaults fills the tally for each kind from the clean
  // run's counts.
  EXPECT_GT(tally.calls.at(FaultOp::kWrite), 0) << "the command wrote nothing to sweep";
  std::printf(
      "[ sweep    ] %s: %d faulted runs over %ld writes, %ld reads, %ld flushes, %ld renames\n",
      GetParam().name.c_str(), tally.runs, tally.calls.at(FaultOp::kWrite),
      tally.calls.at(FaultOp::kRead), tally.calls.at(FaultOp::kFlush),
      tally.calls.at(FaultOp::kRename));
}

INSTANTIATE_TEST_SUITE_P(Utilities, FaultSweepTest, ::testing::ValuesIn(UtilityCases()),
                         SweepCaseName);

std::vector<SweepCase> OutputCases() {
  return {
      {"Config Save",
       [](World& w) {
         OpenMessy(w);
         // A settings file naming another catalog is written first, so the save replaces an
         // existing file, and a failure must leave the old settings or the new ones.
         Settings old;
         old.catalogName = "OLD.QX7";
         ASSERT_EQ(WriteSettings(w.home, old), 0);
         w.session.settings.reportType = 3;
         w.session.settings.dataDrivePath = "B:\\";
       },
       [](World& w) { ConfigSave(w.session); }},
      {"Report to File",
       [](World& w) {
         OpenMessy(w);
         // An older report already in the home must survive a failed run unchanged or end as the
         // clean run left it.
         WriteAll(w.home + "/QUILLBOX.RPT", "an older report");
         w.session.settings.bodyLinesPerPage = 4;
         w.term.Type(kNotices);
       },
       [](World& w) { ReportToFile(w.session); }},
  };
}

INSTANTIATE_TEST_SUITE_P(Outputs, FaultSweepTest, ::testing::ValuesIn(OutputCases()),
                         SweepCaseName);

}  // namespace
}  // namespace qb
