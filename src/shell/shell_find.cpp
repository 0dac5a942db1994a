// find and list: the Search menu's rule and View Data's disks, as lines.
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog_format.h"
#include "command/command_io.h"
#include "platform/cp437.h"
#include "platform/short_names.h"
#include "query/ssrch.h"
#include "shell/disk_figures.h"
#include "shell/shell_commands.h"

namespace qb {

namespace {

// One hit on a disk: the entry's 1-based number, its name with the blank padding trimmed, and the
// comment position stored in the entry. The comment search reads only positions above zero.
struct Match {
  int number = 0;  // 1-based in the disk's list
  std::string name;
  std::int32_t commentPos = 0;
};

// The entries of one list that hold the argument: in their names, or in
// their comments.
Status MatchesOnDisk(Catalog& catalog, const DiskRecord& disk, bool byComment,
                     SearchFragment& fragment, std::vector<int>& numbers,
                     std::vector<Match>& matches) {
  // The caller reuses one vector for every disk, so the previous disk's hits are dropped first.
  matches.clear();
  QB_TRY_ASSIGN(const std::string_view list, catalog.ViewFileList(disk.listPos, disk.fileCount));
  const auto entryAt = [&](int number) {
    // The number is 1-based, so entry 1 starts at offset 0 and entry 3 at 2 * kFileEntrySize. The
    // name fills the first kFileNameSize bytes, and the 32-bit comment position follows it.
    const char* entry = list.data() + static_cast<std::size_t>(number - 1) * kFileEntrySize;
    return Match{number, WithoutTrailingBlanks(std::string_view(entry, kFileNameSize)),
                 GetInt32(entry + kFileNameSize)};
  };
  // For a name search, NamesIn scans the raw list and gives the numbers of the entries that match.
  // Each number becomes a Match built from the same list.
  if (!byComment) {
    fragment.NamesIn(list, numbers);
    for (const int number : numbers) matches.push_back(entryAt(number));
    return Ok();
  }
  // The view holds only until the comments are read.
  std::vector<Match> commented;
  // The count comes from the view's length. A trailing partial entry is not counted.
  const int entries = static_cast<int>(list.size() / kFileEntrySize);
  for (int k = 1; k <= entries; ++k) {
    Match m = entryAt(k);
    if (m.commentPos > 0) commented.push_back(std::move(m));
  }
  // This second pass starts only after every needed entry has been copied into its own Match with
  // its own string. From here on, nothing points into the list.
  for (Match& m : commented) {
    QB_TRY_ASSIGN(const std::string_view text, catalog.ViewComment(m.commentPos));
    if (fragment.In(text)) matches.push_back(std::move(m));
  }
  return Ok();
}

}  // namespace

// Returns kShellOk when at least one line was printed and kShellSome when nothing matched, which
// includes text that code page 437 cannot hold. Returns kShellError for bad arguments or a failed
// read.
int ShellFind(ShellSession& shell, const ShellOptions& options) {
  // Exactly one non-empty TEXT is accepted. The message says whether it was missing, repeated or
  // empty.
  if (options.operands.size() != 1 || options.operands[0].empty()) {
    ShellProblem("find", options.operands.empty()      ? "missing TEXT"
                         : options.operands.size() > 1 ? "give one TEXT"
                                                       : "TEXT is empty");
    return kShellError;
  }
  if (options.Has("--disk") && options.Has("--comment")) {
    ShellProblem("find", "give --disk or --comment, not both");
    return kShellError;
  }
  if (Status opened = shell.OpenForReading(); !opened.ok()) {
    ShellProblem("find", opened.error().message);
    return kShellError;
  }
  Catalog& catalog = shell.catalog();
  // Typed text is UTF-8; the catalog holds code page 437.
  const std::optional<std::string> argument = HostNameToCp437(options.operands[0]);
  // A character the catalog cannot hold is in none of its names.
  if (!argument) return kShellSome;
  SearchFragment fragment(*argument);
  std::FILE* out = stdout;
  bool found = false;
  // --disk matches disk names only and prints each hit in the same figures line that list prints.
  if (options.Has("--disk")) {
    const Result<std::vector<DiskFigures>> figures = ReadDiskFigures(catalog);
    if (!figures) {
      ShellProblem("find", MessageLine(figures.error().message));
      return kShellError;
    }
    for (const DiskFigures& f : *figures) {
      // Trimming keeps the blank padding of a stored name out of the match.
      if (!fragment.In(WithoutTrailingBlanks(f.disk->diskName))) continue;
      found = true;
      std::fputs((DiskFiguresLine(f) + '\n').c_str(), out);
    }
    return found ? kShellOk : kShellSome;
  }
  const bool byComment = options.Has("--comment");
  std::vector<int> numbers;
  std::vector<Match> matches;
  std::string line;
  // Disks are searched in catalog order. Each hit prints as one tab-separated UTF-8 line: disk,
  // file name and comment.
  for (const DiskRecord& disk : catalog.disks()) {
    if (Status r = MatchesOnDisk(catalog, disk, byComment, fragment, numbers, matches); !r.ok()) {
      ShellProblem("find", MessageLine(r.error().message));
      return kShellError;
    }
    if (matches.empty()) continue;
    found = true;
    const std::string diskName = Cp437ToUtf8(WithoutTrailingBlanks(disk.diskName));
    for (const Match& m : matches) {
      // The comment is fetched for each hit, name search included. A failure stops the command,
      // but lines already written for earlier disks stay printed.
      const Result<std::string_view> comment = catalog.ViewComment(m.commentPos);
      if (!comment) {
        ShellProblem("find", MessageLine(comment.error().message));
        return kShellError;
      }
      line = diskName;
      line += '\t';
      line += Cp437ToUtf8(m.name);
      line += '\t';
      line += Cp437ToUtf8(*comment);
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), out);
    }
  }
  return found ? kShellOk : kShellSome;
}

// Prints one figures line per catalog disk. The text is gathered whole and written in one call, so
// a failed read prints nothing.
int ShellList(ShellSession& shell, const ShellOptions& options) {
  if (!options.operands.empty()) {
    ShellProblem("list", "unexpected argument '" + options.operands[0] + "'");
    return kShellError;
  }
  if (Status opened = shell.OpenForReading(); !opened.ok()) {
    ShellProblem("list", opened.error().message);
    return kShellError;
  }
  const Result<std::vector<DiskFigures>> figures = ReadDiskFigures(shell.catalog());
  if (!figures) {
    ShellProblem("list", MessageLine(figures.error().message));
    return kShellError;
  }
  std::string text;
  for (const DiskFigures& f : *figures) text += DiskFiguresLine(f) + '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kShellOk;
}

}  // namespace qb
