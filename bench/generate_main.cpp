// quillbox_benchgen DIR [--disks N] [--entries N] [--tree-files N]
// Writes the benchmark's data into DIR (see bench_layout.h), replacing what
// an earlier run left there.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_data.h"
#include "bench/bench_layout.h"

namespace {

// Exit status 2 marks a bad command line, whatever was wrong with it.
int Usage() {
  std::fprintf(stderr, "usage: quillbox_benchgen DIR [--disks N] [--entries N] [--tree-files N]\n");
  return 2;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const qb::bench::Layout layout(argv[1]);
  qb::bench::CatalogShape shape;
  // Number of files WriteTree makes when --tree-files is not given.
  int treeFiles = 30000;
  // Options come in pairs: a name and its value.
  for (int i = 2; i < argc; i += 2) {
    // A name with no value after it is refused.
    if (i + 1 >= argc) return Usage();
    // atoi gives 0 for text that is not a number, which passes the checks below.
    const int value = std::atoi(argv[i + 1]);
    // A value out of range or an unknown name ends the run with the usage text.
    if (std::strcmp(argv[i], "--disks") == 0 && value >= 0 && value < 32767) {
      shape.disks = value;
    } else if (std::strcmp(argv[i], "--entries") == 0 && value >= 0 && value <= 32767) {
      shape.entriesPerDisk = value;
    } else if (std::strcmp(argv[i], "--tree-files") == 0 && value >= 0) {
      treeFiles = value;
    } else {
      return Usage();
    }
  }

  // The error code keeps create_directories from throwing; its result is not checked.
  std::error_code ignored;
  std::filesystem::create_directories(layout.home, ignored);
  auto start = std::chrono::steady_clock::now();
  // Each step is timed from its own start, and the first one that fails ends the run with status
  // 1.
  const qb::CatalogResult written = qb::bench::WriteBenchCatalog(
      layout.home, shape, {layout.names, layout.comments, layout.cells});
  if (!written.ok()) {
    std::fprintf(stderr, "quillbox_benchgen: %s\n", written.message.c_str());
    return 1;
  }
  std::printf("catalog: %d disks x %d entries in %.1f s\n", shape.disks, shape.entriesPerDisk,
              Seconds(start));

  start = std::chrono::steady_clock::now();
  if (!qb::bench::WriteBenchIndex(layout.home)) {
    std::fprintf(stderr, "quillbox_benchgen: cannot write the catalog's index\n");
    return 1;
  }
  std::printf("index of the catalog in %.1f s\n", Seconds(start));

  start = std::chrono::steady_clock::now();
  // The old tree is removed first, so no file from an earlier run is left beside the new ones.
  std::filesystem::remove_all(layout.tree, ignored);
  // WriteTree's result is an errno value, 0 when it succeeded.
  if (int err = qb::bench::WriteTree(layout.tree, treeFiles)) {
    std::fprintf(stderr, "quillbox_benchgen: tree: %s\n", std::strerror(err));
    return 1;
  }
  std::printf("tree: %d files in %.1f s\n", treeFiles, Seconds(start));

  start = std::chrono::steady_clock::now();
  // The image is staged in a directory under layout.root.
  if (!qb::bench::WriteFloppyImage(layout.floppy, layout.root + "/floppy-staging")) {
    std::fprintf(stderr, "quillbox_benchgen: cannot make the diskette image (mkfs.fat, mcopy)\n");
    return 1;
  }
  std::printf("diskette image in %.1f s\n", Seconds(start));
  return 0;
}
