// Where the benchmark's data lives below its folder.
#pragma once

#include <string>
#include <utility>

namespace qb::bench {

struct Layout {
  explicit Layout(std::string dir)
      : root(std::move(dir)),
        home(root + "/home"),
        names(root + "/names.txt"),
        comments(root + "/comments.txt"),
        cells(root + "/cells.txt"),
        tree(root + "/tree"),
        floppy(root + "/floppy.img") {}

  std::string root;
  std::string home;      // the program's home: BENCH.QX7 and quillbox.cfg
  std::string names;     // the catalog's file names, one a line
  std::string comments;  // its comments, one a line
  std::string cells;     // the lines of report type 1, unsorted
  std::string tree;      // the folder tree for Add/Update
  std::string floppy;    // the full 1.44M diskette image
};

}  // namespace qb::bench
