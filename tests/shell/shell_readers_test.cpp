// Readers beside a writer: while add writes diskette after diskette into a
// catalog (and grows it by a rebuild), exports run again and again without
// the writer's lock; each shows every disk it lists whole.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <set>

#include "shell/shell_test_support.h"

namespace qb::shelltest {
namespace {

TEST_F(ShellTest, ReadersNeverSeeAHalfWrittenChange) {
  constexpr int kDisks = 30;
  constexpr int kFiles = 12;
  std::vector<std::string> add = {"add", "--quiet"};
  std::set<std::string> names;
  std::vector<std::pair<std::string, std::string>> files;
  for (int f = 1; f <= kFiles; ++f) {
    files.emplace_back("F" + std::to_string(f) + ".TXT", "x");
    names.insert("F" + std::to_string(f) + ".TXT");
  }
  for (int d = 1; d <= kDisks; ++d)
    add.push_back(
        MakeImage("r" + std::to_string(d) + ".img", "R" + std::to_string(d), files, true));
  ASSERT_TRUE(CreateCatalog(home, "EMPTY.QX7", 4).ok());  // it grows on the way

  auto writer = std::async(std::launch::async, [&] { return Quill(add); });
  int reads = 0;
  for (bool done = false; !done;) {
    done = writer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    const auto run = Quill({"export", "--format", "csv"});
    ASSERT_EQ(run.status, 0) << run.errors;
    ++reads;
    std::map<std::string, std::set<std::string>> seen;
    const auto lines = Lines(run.output);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const auto first = line.find(',');
      const auto third = line.find(',', line.find(',', first + 1) + 1);
      seen[line.substr(0, first)].insert(
          line.substr(line.find(',', first + 1) + 1, third - line.find(',', first + 1) - 1));
    }
    for (const auto& [disk, listed] : seen)
      EXPECT_EQ(listed, names) << disk << " in read " << reads;
  }
  const auto written = writer.get();
  EXPECT_EQ(written.status, 0) << written.errors;
  EXPECT_EQ(Disks().size(), static_cast<std::size_t>(kDisks));
}

}  // namespace
}  // namespace qb::shelltest
