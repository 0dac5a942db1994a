#include "robust/fault_sweep.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <set>
#include <sstream>
#include <utility>

#include "catalog/catalog.h"
#include "catalog/catalog_format.h"
#include "catalog/catalog_test_support.h"
#include "support/catalog_checker.h"

namespace qb::test {

namespace {

const char* OpName(FaultOp op) {
  switch (op) {
    case FaultOp::kWrite: return "write";
    case FaultOp::kRead: return "read";
    case FaultOp::kFlush: return "flush";
    case FaultOp::kRename: return "rename";
    case FaultOp::kUnnamed: return "unnamed open";
  }
  return "?";
}

bool IsCatalogName(const std::string& name) {
  if (name == kTempCatalogName || name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == ".QX7";
}

struct Outcome {
  HomeFiles files;
  std::string message;
  int bells = 0;
  bool catalogOpen = false;
  bool waitedForKeys = false;
};

Outcome Run(const SweepCase& c, const std::optional<FaultPlan>& plan, HomeFiles* before,
            long* counts = nullptr) {
  World world;
  c.setup(world);
  if (before != nullptr) *before = ReadHome(world.home);
  Outcome out;
  {
    ScopedFaultPlan armed(plan.value_or(FaultPlan{}));
    try {
      c.command(world);
    } catch (const ScriptExhausted&) {
      out.waitedForKeys = true;
    }
    if (counts != nullptr) {
      for (int op = 0; op < kFaultOpCount; ++op) counts[op] = FaultCallCount(FaultOp(op));
    }
  }
  out.files = ReadHome(world.home);
  // Messages may name the home, which differs from run to run.
  out.message = world.session.messageLine;
  for (std::size_t at; (at = out.message.find(world.home)) != std::string::npos;)
    out.message.replace(at, world.home.size(), "{home}");
  out.bells = world.term.bells();
  out.catalogOpen = world.session.catalog.isOpen();
  return out;
}

// The same disk: its name and every file with its comment. The free space
// is left out: it measures the diskette, which a failed command may have
// left otherwise (or could not measure), and it is no record of the user's.
bool SameDisk(const CheckedDisk& a, const CheckedDisk& b) {
  return a.name == b.name && a.files == b.files;
}

bool Contains(const std::vector<CheckedDisk>& disks, const CheckedDisk& d) {
  for (const CheckedDisk& x : disks) {
    if (SameDisk(d, x)) return true;
  }
  return false;
}

// Every file as the clean run left it, catalogs disk for disk.
bool LikeClean(const HomeFiles& got, const HomeFiles& clean) {
  if (got.size() != clean.size()) return false;
  for (const auto& [name, bytes] : got) {
    const auto it = clean.find(name);
    if (it == clean.end()) return false;
    if (it->second == bytes) continue;
    if (!IsCatalogName(name)) return false;
    const CatalogCheck g = CheckCatalogBytes(bytes);
    const CatalogCheck c = CheckCatalogBytes(it->second);
    if (!g.ok() || !c.ok() || g.disks.size() != c.disks.size()) return false;
    for (std::size_t k = 0; k < g.disks.size(); ++k) {
      if (!SameDisk(g.disks[k], c.disks[k])) return false;
    }
  }
  return true;
}

// A diskette read only in part: part holds the whole list's entries in
// their order with some left out, and each kept entry's comment as whole
// has it.
bool PartOf(const CheckedDisk& part, const CheckedDisk& whole) {
  if (part.name != whole.name || part.files.size() >= whole.files.size()) return false;
  std::size_t k = 0;
  for (const CheckedFile& f : whole.files) {
    if (k < part.files.size() && part.files[k] == f) ++k;
  }
  return k == part.files.size();
}

bool ContainsPartOf(const std::vector<CheckedDisk>& disks, const CheckedDisk& whole) {
  for (const CheckedDisk& x : disks) {
    if (PartOf(x, whole)) return true;
  }
  return false;
}

bool HasName(const std::vector<CheckedDisk>& disks, const std::string& name) {
  for (const CheckedDisk& x : disks) {
    if (x.name == name) return true;
  }
  return false;
}

// Each disk after the fault is one from before or from the clean run; each
// disk the clean run kept as it was is still there; each disk it changed is
// there in its old or its new form (or gone, when the clean run deleted it).
// After a failed read that the user was told of (told), a disk the clean run
// changed may also be in a part of its new form: a diskette read in part.
void CheckDisks(const std::string& where, const std::vector<CheckedDisk>& before,
                const std::vector<CheckedDisk>& clean, const std::vector<CheckedDisk>& got,
                bool told) {
  const auto partOfNew = [&](const CheckedDisk& d) {
    if (!told || Contains(before, d)) return false;
    for (const CheckedDisk& n : clean) {
      if (!Contains(before, n) && PartOf(d, n)) return true;
    }
    return false;
  };
  for (const CheckedDisk& d : got) {
    EXPECT_TRUE(Contains(before, d) || Contains(clean, d) || partOfNew(d))
        << where << ": a disk neither old nor new: " << d;
  }
  for (const CheckedDisk& d : before) {
    if (Contains(clean, d)) {
      EXPECT_TRUE(Contains(got, d)) << where << ": an untouched disk is lost or changed: " << d;
      continue;
    }
    if (!HasName(clean, d.name)) continue;  // the command deletes it
    bool either = Contains(got, d);
    for (const CheckedDisk& n : clean) {
      either =
          either || (n.name == d.name && (Contains(got, n) || (told && ContainsPartOf(got, n))));
    }
    EXPECT_TRUE(either) << where << ": a disk is in neither its old nor its new form: " << d;
  }
}

void CheckFile(const std::string& where, const std::string& name, const HomeFiles& before,
               const HomeFiles& clean, const HomeFiles& got, bool told) {
  auto find = [&](const HomeFiles& files) -> std::optional<std::string> {
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  const auto b = find(before);
  const auto c = find(clean);
  const auto g = find(got);
  if (g && IsCatalogName(name)) {
    // The program itself must still open it.
    qb::TempFolder copy;
    WriteAll(copy / name, *g);
    Catalog catalog;
    const CatalogResult loaded = catalog.Load(copy.path(), name);
    EXPECT_TRUE(loaded.ok()) << where << ": " << name << " does not load: " << loaded.message;
  }
  if (g == b || g == c) return;
  if (!IsCatalogName(name) || !g) {
    ADD_FAILURE() << where << ": " << name << " is neither as before nor as the clean run left it"
                  << (g ? "" : " (it is gone)");
    return;
  }
  const CatalogCheck gotCheck = CheckCatalogBytes(*g);
  ASSERT_TRUE(gotCheck.ok()) << where << ": " << name << " is damaged: " << gotCheck.problem;
  const CatalogCheck beforeCheck = b ? CheckCatalogBytes(*b) : CatalogCheck{};
  const CatalogCheck cleanCheck = c ? CheckCatalogBytes(*c) : CatalogCheck{};
  CheckDisks(where + ": " + name, beforeCheck.disks, cleanCheck.disks, gotCheck.disks, told);
}

}  // namespace

HomeFiles ReadHome(const std::string& home) {
  HomeFiles files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(home, ec)) {
    if (entry.is_regular_file(ec)) files[entry.path().filename().string()] = ReadAll(entry.path());
  }
  return files;
}

SweepTally SweepFaults(const SweepCase& c) {
  SweepTally tally;
  long counts[kFaultOpCount] = {};
  HomeFiles beforeClean;
  const Outcome clean = Run(c, std::nullopt, &beforeClean, counts);
  EXPECT_FALSE(clean.waitedForKeys) << c.name << ": the clean run waited for keys";
  EXPECT_EQ(clean.bells, 0) << c.name << ": the clean run warned: " << clean.message;
  for (int op = 0; op < kFaultOpCount; ++op) tally.calls[FaultOp(op)] = counts[op];

  struct Kind {
    int error;
    bool torn;
  };
  for (int op = 0; op < kFaultOpCount; ++op) {
    std::vector<Kind> kinds = {{ENOSPC, false}, {EIO, false}};
    if (FaultOp(op) == FaultOp::kWrite) kinds.push_back({ENOSPC, true});
    for (const Kind& kind : kinds) {
      for (long k = 1; k <= counts[op]; ++k) {
        std::ostringstream where;
        where << c.name << ", " << OpName(FaultOp(op)) << " " << k << " of " << counts[op]
              << " failing with " << (kind.error == EIO ? "EIO" : "ENOSPC")
              << (kind.torn ? " (torn)" : "");
        SCOPED_TRACE(where.str());
        HomeFiles before;
        const Outcome got = Run(c, FaultPlan{FaultOp(op), k, kind.error, kind.torn}, &before);
        ++tally.runs;
        EXPECT_FALSE(got.waitedForKeys) << where.str() << ": the command waited for keys";
        const bool likeClean = LikeClean(got.files, clean.files) && got.message == clean.message &&
                               got.bells == clean.bells && got.catalogOpen == clean.catalogOpen;
        if (!likeClean) {
          EXPECT_GT(got.bells, clean.bells)
              << where.str() << ": the outcome differs, yet nothing was said (message: \""
              << got.message << "\")";
        }
        std::set<std::string> names;
        for (const HomeFiles* files :
             {&std::as_const(before), &clean.files, &std::as_const(got.files)}) {
          for (const auto& [name, bytes] : *files) names.insert(name);
        }
        const bool told = got.bells > clean.bells;
        for (const std::string& name : names) {
          CheckFile(where.str(), name, before, clean.files, got.files, told);
        }
        if (::testing::Test::HasFailure()) return tally;  // one broken case tells enough
      }
    }
  }
  return tally;
}

std::string SweepCaseName(const ::testing::TestParamInfo<SweepCase>& info) {
  std::string name;
  for (char c : info.param.name) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
}

}  // namespace qb::test
