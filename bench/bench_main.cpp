// quillbox_bench DIR --binary PATH [--runs N]
// Times the program's commands on the data that quillbox_benchgen wrote into
// DIR, each beside the tool a user would otherwise run on the same data in
// the same run, and measures start-up and terminal output in a
// pseudo-terminal. Prints one table; medians of N runs, ratios from them.
#include <sys/statfs.h>
#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench/bench_data.h"
#include "bench/bench_layout.h"
#include "bench/process_timer.h"
#include "bench/pty_program.h"
#include "command/command_io.h"
#include "command/session.h"
#include "command/settings.h"
#include "platform/home.h"
#include "platform/shelf_index.h"
#include "query/report_commands.h"
#include "query/search.h"
#include "scan/add_update_disks.h"
#include "support/headless_terminal.h"
#include "utilities/utility_commands.h"

namespace qb::bench {

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One whole program session in this process on the headless terminal.
struct InProcess {
  explicit InProcess(const std::string& home) {
    dos.SetProgramPath(ProgramPathIn(home));
    started = StartUp(session);
  }
  HeadlessTerminal term;
  Console console{term};
  DosServices dos;
  Session session{console, dos};
  bool started = false;
};

struct Row {
  std::string what;
  double ours = -1;  // ms
  std::string reference;
  double theirs = -1;  // ms
  double limit = 0;    // the ratio to stay within
  std::string note;
};

void PrintRows(const std::vector<Row>& rows) {
  std::printf("\n%-34s %10s   %-22s %10s %7s %7s\n", "operation", "QuillBox", "reference",
              "reference", "ratio", "target");
  for (const Row& r : rows) {
    if (r.ours < 0 || r.theirs <= 0) {
      std::printf("%-34s %10s   %-22s %10s %7s %7s  %s\n", r.what.c_str(), "failed",
                  r.reference.c_str(), "", "", "", r.note.c_str());
      continue;
    }
    const double ratio = r.ours / r.theirs;
    char target[16] = "";
    if (r.limit > 0) std::snprintf(target, sizeof target, "%gx", r.limit);
    const char* verdict = r.limit <= 0 ? "  " : ratio <= r.limit ? "ok" : "MISSED";
    std::printf("%-34s %7.1f ms   %-22s %7.1f ms %6.2fx %6s  %s%s\n", r.what.c_str(), r.ours,
                r.reference.c_str(), r.theirs, ratio, target, verdict,
                r.note.empty() ? "" : ("  " + r.note).c_str());
  }
}

// Ours and the reference in turn, runs times each after one untimed round.
Row Compare(const std::string& what, const std::function<double()>& ours,
            const std::string& reference, const std::function<double()>& theirs, double limit,
            int runs) {
  Row row{what, -1, reference, -1, limit, {}};
  if (ours() < 0 || theirs() < 0) return row;
  std::vector<double> a, b;
  for (int k = 0; k < runs; ++k) {
    const double t = theirs();
    const double o = ours();
    if (t < 0 || o < 0) return row;
    b.push_back(t);
    a.push_back(o);
  }
  row.ours = Median(a);
  row.theirs = Median(b);
  return row;
}

// The search with the keys a user types: the fragment, Return, and Esc to
// leave the list of disks it was found on. -1 when the session went otherwise.
double TimeSearch(InProcess& p, SearchKind kind, std::string_view fragment, std::string& found) {
  p.term.Type(std::string(fragment) + "\r\x1b");
  const auto start = Clock::now();
  try {
    Search(p.session, kind);
  } catch (const ScriptExhausted&) {
    return -1;
  }
  const double ms = Milliseconds(start);
  if (p.term.pendingKeys() != 0) return -1;
  const std::string screen = ScreenDump(p.console.screen());
  const std::size_t at = screen.find("was found on");
  if (at == std::string::npos) {
    found = "not found";
  } else {
    const std::size_t digits = screen.find_first_of("0123456789", at);
    found = "found on " + screen.substr(digits, screen.find(' ', digits) - digits) + " disks";
  }
  return ms;
}

// Add/Update Disk(s) of the diskette in drive A:, as a user reads it again
// (Return at the prompt, Y to read a catalogued diskette again, Esc at the
// next prompt), on a catalog just loaded: the check the first write makes is
// part of the cost.
double TimeAddUpdate(InProcess& p, const std::string& drive, std::string_view label) {
  p.dos.MapDrive('A', drive);
  p.session.settings.dataDrivePath = "A:\\";
  if (!p.session.catalog.Load(p.session.programDir, p.session.settings.catalogName).ok()) return -1;
  const Result<std::optional<std::int32_t>> slot = p.session.catalog.FindDiskSlot(label);
  if (!slot) return -1;
  p.term.Type(*slot ? "\ry\r\x1b" : "\r\x1b");
  const auto start = Clock::now();
  try {
    AddUpdateDisks(p.session);
  } catch (const ScriptExhausted&) {
    return -1;
  }
  const double ms = Milliseconds(start);
  const std::string screen = ScreenDump(p.console.screen());
  const std::string name = WithoutTrailingBlanks(label);
  if (p.term.pendingKeys() != 0 ||
      (screen.find("Disk " + name + " added to") == std::string::npos &&
       screen.find("Disk " + name + " updated in") == std::string::npos)) {
    std::fprintf(stderr, "Add/Update did not end as expected:\n%s", screen.c_str());
    return -1;
  }
  return ms;
}

double TimeCommand(InProcess& p, void (*command)(Session&), std::string_view expected) {
  p.session.messageLine.clear();
  const auto start = Clock::now();
  try {
    command(p.session);
  } catch (const ScriptExhausted&) {
    return -1;
  }
  const double ms = Milliseconds(start);
  if (p.session.messageLine.find(expected) == std::string::npos) {
    std::fprintf(stderr, "unexpected outcome: %s\n", p.session.messageLine.c_str());
    return -1;
  }
  return ms;
}

std::string MachineText(const std::string& dir) {
  std::string cpu = "unknown processor";
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("model name", 0) == 0) {
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  }
  utsname u{};
  uname(&u);
  struct statfs fs {};
  std::string fsName = "unknown file system";
  if (statfs(dir.c_str(), &fs) == 0) {
    switch (fs.f_type) {
      case 0xEF53: fsName = "ext4"; break;
      case 0x01021994: fsName = "tmpfs"; break;
      case 0x9123683E: fsName = "btrfs"; break;
      case 0x58465342: fsName = "xfs"; break;
      case 0x794C7630: fsName = "overlayfs"; break;
      default:
        fsName = "file system 0x" + [&] {
          char hex[16];
          std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(fs.f_type));
          return std::string(hex);
        }();
    }
  }
  double load = 0;
  std::ifstream loadavg("/proc/loadavg");
  loadavg >> load;
  char text[512];
  std::snprintf(text, sizeof text, "%s, %ld cores, Linux %s, data on %s, load average %.1f",
                cpu.c_str(), sysconf(_SC_NPROCESSORS_ONLN), u.release, fsName.c_str(), load);
  return text;
}

// ---- the program in a pseudo-terminal ---------------------------------------

const std::vector<std::string> kTerminalEnv = {"TERM=xterm-256color", "LANG=C.UTF-8"};
constexpr std::string_view kFrameEnd = "\x1b[?2026l";
constexpr std::string_view kDown = "\x1bOB";  // xterm's Down in keypad mode

struct TerminalFigures {
  double startup = -1;       // ms, median
  double startupEmpty = -1;  // ms, median, with a catalog of 10 empty slots
  std::size_t firstFrame = 0;
  std::size_t listMove = 0;  // bytes, fewest seen
  std::size_t loopTurn = 0;
  double idleCpu = -1;  // ms of processor time per 10 s
  std::string error;
};

// Starts the program and waits for its first painted screen; ms, or -1.
double StartToFirstScreen(PtyProgram& program, const std::string& binary, const std::string& home,
                          std::string& frame) {
  frame.clear();
  const auto start = Clock::now();
  if (!program.Start({binary, "--home", home}, kTerminalEnv)) return -1;
  if (!program.ReadUntil(kFrameEnd, 20000, frame)) return -1;
  const double ms = Milliseconds(start);
  if (frame.find("Configuration Data") == std::string::npos) return -1;
  return ms;
}

// The bytes of one key's answer: sent just after a clock tick, so that the
// next tick does not fall in; the fewest of runs tries.
std::size_t AnswerBytes(PtyProgram& program, std::string_view key, int runs) {
  std::size_t fewest = static_cast<std::size_t>(-1);
  for (int k = 0; k < runs; ++k) {
    program.ReadNextBurst(1500);
    program.Send(key);
    fewest = std::min(fewest, program.ReadUntilQuiet(150, 800).size());
  }
  return fewest;
}

TerminalFigures MeasureTerminal(const std::string& binary, const std::string& home,
                                const std::string& emptyHome, int runs) {
  TerminalFigures f;
  std::vector<double> times, emptyTimes;
  std::string frame;
  for (int k = 0; k < runs; ++k) {
    // In turns, so that neither always comes first.
    double e = -1;
    double t = -1;
    for (int which = 0; which < 2; ++which) {
      PtyProgram program;
      if ((which + k) % 2 == 0) {
        e = StartToFirstScreen(program, binary, emptyHome, frame);
      } else {
        t = StartToFirstScreen(program, binary, home, frame);
      }
    }
    if (t < 0 || e < 0) {
      f.error = "the program did not show its main screen";
      return f;
    }
    times.push_back(t);
    emptyTimes.push_back(e);
  }
  f.startup = Median(times);
  f.startupEmpty = Median(emptyTimes);

  PtyProgram program;
  if (StartToFirstScreen(program, binary, home, frame) < 0) {
    f.error = "the program did not start";
    return f;
  }
  f.firstFrame = frame.size();
  program.ReadUntilQuiet(300, 3000);
  program.Send("a");  // the Action menu
  program.ReadUntilQuiet(300, 3000);
  program.Send("\r");  // View Data: the list of disks
  const std::string list = program.ReadUntilQuiet(300, 5000);
  if (list.find("Disk Names") == std::string::npos) {
    f.error = "View Data did not show its list";
    return f;
  }
  f.listMove = AnswerBytes(program, kDown, runs);
  program.Send("\x1b");  // back to the main screen
  program.ReadUntilQuiet(300, 3000);
  f.loopTurn = AnswerBytes(program, "\x1b", runs);

  // Three windows of 5 s at the menu; the middle one, per 10 s.
  program.ReadUntilQuiet(300, 3000);
  std::vector<double> windows;
  for (int w = 0; w < 3; ++w) {
    const std::int64_t before = program.CpuNanoseconds();
    const auto start = Clock::now();
    while (Milliseconds(start) < 5000) {
      program.ReadUntilQuiet(5000, 5000 - static_cast<int>(Milliseconds(start)));
    }
    const std::int64_t after = program.CpuNanoseconds();
    if (before < 0 || after < 0) return f;
    windows.push_back(2 * static_cast<double>(after - before) / 1e6);
  }
  f.idleCpu = Median(windows);
  return f;
}

// The shell commands as whole processes: add of a shelf of 1000 full
// images beside the loop of mdir a user would write, find beside grep, and
// the CSV export beside Report to File of the same catalog.
void ShellRows(InProcess& p, const Layout& layout, const std::string& binary,
               const std::string& out, int runs, std::vector<Row>& rows) {
  constexpr int kShelfSize = 1000;
  const std::string shelf = layout.root + "/shelf";
  std::error_code ec;
  if (!std::filesystem::exists(shelf + "/SHELF1000.img", ec) &&
      !WriteImageShelf(shelf, kShelfSize, layout.root + "/shelf-staging")) {
    std::fprintf(stderr, "quillbox_bench: the shelf of images could not be written\n");
    return;
  }
  std::vector<std::string> images;
  for (const auto& item : std::filesystem::directory_iterator(shelf))
    images.push_back(item.path().string());
  std::sort(images.begin(), images.end());
  const std::string shelfHome = layout.root + "/home-shelf";
  std::filesystem::create_directories(shelfHome, ec);
  // Names and metadata, as the row has always measured: hashing is a
  // figure of its own.
  std::vector<std::string> add = {binary,    "--home",    shelfHome,   "add",
                                  "--quiet", "--no-hash", "--catalog", "SHELF"};
  add.insert(add.end(), images.begin(), images.end());
  // Warm the page cache with the images once.
  TimeProcess({"sh", "-c", "cat \"$0\"/*.img > /dev/null", shelf}, out);
  rows.push_back(Compare(
      "add of 1000 full 1.44M images",
      [&] {
        // A new catalog and a new index each run.
        for (const char* end : {".QX7", ".QXI", ".QXI-wal", ".QXI-shm"})
          std::filesystem::remove(shelfHome + "/SHELF" + end, ec);
        return TimeProcess(add, out);
      },
      "mdir -/ -a loop",
      [&] {
        return TimeProcess(
            {"sh", "-c", "for f in \"$0\"/*.img; do mdir -/ -a -i \"$f\" ::; done", shelf}, out);
      },
      1.0 / 20, runs));
  if (rows.back().ours > 0) {
    char note[64];
    std::snprintf(note, sizeof note, "%.0f diskettes/s",
                  static_cast<double>(images.size()) / (rows.back().ours / 1000.0));
    rows.back().note = note;
  }
  // The run wrote the index with the catalog: a disk's rows are current.
  if (!RunQuietly({binary, "--home", shelfHome, "info", "--catalog", "SHELF", "SHELF0500"})) {
    rows.back().ours = -1;
    rows.back().note = "the run left no current index rows";
  }
  const std::string name(kRareNameFragment);
  rows.push_back(Compare(
      "find \"" + name + "\", whole process",
      [&] {
        return TimeProcess({binary, "--home", layout.home, "find", name}, out);
      },
      "grep -F -c",
      [&] {
        return TimeProcess({"grep", "-F", "-c", name, layout.names}, out);
      },
      1.5, runs));
  p.session.settings.reportType = 1;
  const std::string csv = layout.root + "/export.csv";
  rows.push_back(Compare(
      "export --format csv",
      [&] {
        return TimeProcess(
            {binary, "--home", layout.home, "export", "--format", "csv", "--output", csv}, out);
      },
      "Report to File", [&] { return TimeCommand(p, ReportToFile, "created O.K."); }, 1.0, runs));
  // What the index holds: the export with every file's path, size, date,
  // attributes and long name beside the plain one, and one disk's rows
  // beside the SQLite shell's query of the same rows.
  rows.push_back(Compare(
      "export --format csv --full",
      [&] {
        return TimeProcess(
            {binary, "--home", layout.home, "export", "--format", "csv", "--full", "--output", csv},
            out);
      },
      "export --format csv",
      [&] {
        return TimeProcess(
            {binary, "--home", layout.home, "export", "--format", "csv", "--output", csv}, out);
      },
      2.0, runs));
  const auto& disks = p.session.catalog.disks();
  const std::string disk =
      disks.empty() ? "" : WithoutTrailingBlanks(disks[disks.size() / 2].diskName);
  if (disk.empty() || !RunQuietly({binary, "--home", layout.home, "info", disk})) {
    rows.push_back({"info of one disk", -1, "sqlite3", -1, 0, "no current rows of " + disk});
  } else {
    const std::string index = layout.home + "/BENCH.QXI";
    rows.push_back(Compare(
        "info of one disk (1000 entries)",
        [&] {
          return TimeProcess({binary, "--home", layout.home, "info", disk}, out);
        },
        "sqlite3 of its rows",
        [&] {
          return TimeProcess({"sqlite3", "-readonly", index,
                              "SELECT e.path, e.size, e.dos_date, e.dos_time, e.attributes, "
                              "e.long_name FROM entries e JOIN disks d ON e.disk = d.id "
                              "WHERE d.name = '" +
                                  disk + "' ORDER BY e.position"},
                             out);
        },
        0, runs));
  }
  std::filesystem::remove(csv, ec);
}

// The shelf of the disk prompts: the labels of the same 1000 images indexed
// in this process (a fresh index each run, so every image is opened and its
// boot sector and root directory read), beside find listing their names.
void ShelfRows(const Layout& layout, const std::string& out, int runs, std::vector<Row>& rows) {
  const std::string shelf = layout.root + "/shelf";
  std::error_code ec;
  if (!std::filesystem::exists(shelf + "/SHELF1000.img", ec) &&
      !WriteImageShelf(shelf, 1000, layout.root + "/shelf-staging")) {
    std::fprintf(stderr, "quillbox_bench: the shelf of images could not be written\n");
    return;
  }
  TimeProcess({"sh", "-c", "cat \"$0\"/*.img > /dev/null", shelf}, out);
  std::size_t found = 0;
  rows.push_back(Compare(
      "index a shelf of 1000 1.44M images",
      [&] {
        ShelfIndex index;
        index.SetFolders({shelf});
        const auto start = Clock::now();
        index.Start();
        index.Finish();
        const double ms = Milliseconds(start);
        found = index.diskettes().size();
        return found == 1000 ? ms : -1;
      },
      "find -type f | wc -l",
      [&] {
        return TimeProcess({"sh", "-c", "find \"$0\" -type f | wc -l", shelf}, out);
      },
      0, runs));
  if (rows.back().ours >= 0) {
    rows.back().note =
        rows.back().ours < 1000 ? "target < 1000 ms: ok" : "target < 1000 ms: MISSED";
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: quillbox_bench DIR --binary PATH [--runs N]"
               " [--only search|report|compress|addupdate|shell|shelf|terminal]\n");
  return 2;
}

}  // namespace

int Main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const Layout layout(argv[1]);
  std::string binary;
  std::string only;  // one group: search, report, compress, addupdate, shell, shelf, terminal
  int runs = 5;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--binary") == 0) {
      binary = argv[i + 1];
    } else if (std::strcmp(argv[i], "--only") == 0) {
      only = argv[i + 1];
    } else if (std::strcmp(argv[i], "--runs") == 0) {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else {
      return Usage();
    }
  }
  if (binary.empty() || (argc % 2) != 0) return Usage();
  binary = std::filesystem::absolute(binary).string();
  const std::string catalogPath = layout.home + "/" + std::string(kBenchCatalogName);
  std::error_code ec;
  const auto catalogBytes = std::filesystem::file_size(catalogPath, ec);
  if (ec) {
    std::fprintf(stderr, "quillbox_bench: no %s; run quillbox_benchgen first\n",
                 catalogPath.c_str());
    return 1;
  }

  // Data written before the catalog had an index gets one now.
  if (!std::filesystem::exists(layout.home + "/BENCH.QXI", ec) && !WriteBenchIndex(layout.home)) {
    std::fprintf(stderr, "quillbox_bench: the index of %s could not be written\n",
                 catalogPath.c_str());
    return 1;
  }
  std::printf("machine: %s\n", MachineText(layout.root).c_str());
  const auto wanted = [&](std::string_view group) { return only.empty() || only == group; };
  std::vector<Row> rows;
  {
    InProcess p(layout.home);
    if (!p.started) {
      std::fprintf(stderr, "quillbox_bench: the program did not start on %s\n",
                   layout.home.c_str());
      return 1;
    }
    std::printf("catalog: %d disks, %d entries, %.1f MB; median of %d runs\n",
                p.session.catalog.usedCount(), p.session.catalog.totalFiles(),
                static_cast<double>(catalogBytes) / 1e6, runs);

    // What the reference tools print.
    const std::string out = layout.root + "/reference-output.txt";
    if (wanted("search")) {
      std::string found;
      const std::string name(kRareNameFragment);
      const std::string comment(kRareCommentFragment);
      rows.push_back(Compare(
          "Filename search \"" + name + "\"",
          [&] { return TimeSearch(p, SearchKind::kFilename, name, found); }, "grep -F -c",
          [&] {
            return TimeProcess({"grep", "-F", "-c", name, layout.names}, out);
          },
          3, runs));
      rows.back().note = found;
      rows.push_back(Compare(
          "Comment search \"" + comment + "\"",
          [&] { return TimeSearch(p, SearchKind::kComment, comment, found); }, "grep -F -c",
          [&] {
            return TimeProcess({"grep", "-F", "-c", comment, layout.comments}, out);
          },
          3, runs));
      rows.back().note = found;
    }
    if (wanted("report")) {
      p.session.settings.reportType = 1;
      const std::string sorted = layout.root + "/sorted.txt";
      rows.push_back(Compare(
          "Report type 1 to file", [&] { return TimeCommand(p, ReportToFile, "created O.K."); },
          "sort -o",
          [&] {
            return TimeProcess({"sort", "-o", sorted, layout.cells}, out);
          },
          2, runs));
      std::filesystem::remove(sorted, ec);
    }
    if (wanted("compress")) {
      const std::string copy = layout.root + "/copy.QX7";
      rows.push_back(Compare(
          "Compress Data", [&] { return TimeCommand(p, CompressData, "compressed O.K."); }, "cp",
          [&] {
            return TimeProcess({"cp", catalogPath, copy}, out);
          },
          3, runs));
      std::filesystem::remove(copy, ec);
    }
    if (wanted("addupdate")) {
      rows.push_back(Compare(
          "Add/Update of a 30000-file folder",
          [&] { return TimeAddUpdate(p, layout.tree, kTreeLabel); }, "find | wc -l",
          [&] {
            return TimeProcess({"sh", "-c", "find \"$0\" | wc -l", layout.tree}, out);
          },
          2, runs));
      // find above reads names only; the program must also ask each entry's
      // size, time, mode and DOS attributes. This reference stats each one too.
      rows.push_back(Compare(
          "Add/Update of a 30000-file folder",
          [&] { return TimeAddUpdate(p, layout.tree, kTreeLabel); }, "find -printf %s%T%m",
          [&] {
            return TimeProcess(
                {"sh", "-c", "find \"$0\" -printf '%s %T@ %m\\n' | wc -l", layout.tree}, out);
          },
          0, runs));
      rows.push_back(Compare(
          "Add/Update of a full 1.44M image",
          [&] { return TimeAddUpdate(p, layout.floppy, "BENCHFLOPPY"); }, "mdir -/ | wc -l",
          [&] {
            return TimeProcess({"sh", "-c", "mdir -/ -i \"$0\" :: | wc -l", layout.floppy}, out);
          },
          0, runs));
    }
    if (wanted("shell")) ShellRows(p, layout, binary, out, runs, rows);
    if (wanted("shelf")) ShelfRows(layout, out, runs, rows);
    std::filesystem::remove(out, ec);
  }
  if (!rows.empty()) PrintRows(rows);
  if (!wanted("terminal")) return 0;

  // A second home with a catalog of 10 empty slots, to show what size adds.
  const std::string emptyHome = layout.root + "/home-empty";
  std::filesystem::create_directories(emptyHome, ec);
  if (!std::filesystem::exists(emptyHome + "/EMPTY.QX7")) {
    if (const CatalogResult made = CreateCatalog(emptyHome, "EMPTY.QX7", 10); !made.ok()) {
      std::printf("\nterminal: %s\n", made.message.c_str());
      return 1;
    }
  }
  Settings emptySettings;
  emptySettings.catalogName = "EMPTY.QX7";
  WriteSettings(emptyHome, emptySettings);

  const TerminalFigures t = MeasureTerminal(binary, layout.home, emptyHome, runs);
  if (!t.error.empty()) {
    std::printf("\nterminal: %s\n", t.error.c_str());
    return 1;
  }
  std::printf("\n%-44s %10s %12s\n", "in an 80 x 25 pseudo-terminal", "measured", "target");
  std::printf("%-44s %7.1f ms %12s  %s\n", "start-up to the first screen, large catalog", t.startup,
              "< 100 ms", t.startup < 100 ? "ok" : "MISSED");
  std::printf("%-44s %7.1f ms\n", "start-up to the first screen, empty catalog", t.startupEmpty);
  std::printf("%-44s %7zu B\n", "first screen", t.firstFrame);
  std::printf("%-44s %7zu B %12s  %s\n", "one cursor move in the list of disks", t.listMove,
              "< 200 B", t.listMove < 200 ? "ok" : "MISSED");
  std::printf("%-44s %7zu B %12s  %s\n", "one turn of the command loop (Esc)", t.loopTurn, "~ 0 B",
              t.loopTurn <= 16 ? "ok" : "MISSED");
  std::printf("%-44s %7.1f ms %12s\n", "processor time in 10 s idle at the menu", t.idleCpu,
              "~ 0 ms");
  return 0;
}

}  // namespace qb::bench

int main(int argc, char** argv) { return qb::bench::Main(argc, argv); }
