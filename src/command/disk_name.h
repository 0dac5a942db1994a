// The disk name an unlabelled diskette gets from its file or folder name:
// the one rule that add --label-from-name names by and that the disk
// prompts and the shelf know such a diskette by again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qb {

// The base name of path without its extension, upper-cased, without the
// characters a label may not hold (nor those code page 437 lacks) and the
// blanks before the first other one; code page 437, not cut. Empty when
// nothing is left.
std::string NameFromPath(std::string_view path);

// A disk name made of name (as NameFromPath gives it): its first 11
// characters when endKept is 0, else its first 11 - endKept and its last
// endKept (1 to 10), so that names that share their start keep the part
// where they differ. Trailing blanks dropped.
std::string DiskNameOf(std::string_view name, int endKept);

// The disk name of path by the rule: its first 11 characters, kept end
// none. Empty when nothing is left.
std::string LabelFromName(std::string_view path);

// An unlabelled diskette at path is the disk named disk (without trailing
// blanks) when any of the names the rule can give it is that name.
bool NameGivesDisk(std::string_view path, std::string_view disk);

// The disk names of the paths of one run, in their order: distinct file
// names give distinct disk names. A name whose first 11 characters no other
// name of the run shares is cut to them, as LabelFromName cuts it. Names
// that share them keep their ends instead, so as to differ from each other
// and from every other name of the run: each its number (the digits it
// ends in, so that a name keeps one disk name whichever run it comes in:
// IMAGE-NUMBER-001 is IMAGE-NU001 beside IMAGE-NUMBER-002 as beside
// IMAGE-NUMBER-150), else the fewest last characters that do, as many for
// each. Names no end tells apart stay cut to 11. Empty where the rule
// leaves nothing.
struct RunDiskName {
  std::string name;
  int endKept = 0;  // above 0: shortened, its last endKept characters kept
};
std::vector<RunDiskName> DiskNamesOfRun(const std::vector<std::string>& paths);

}  // namespace qb
