/*
 * Dispatches the shell commands from one table that pairs each name with its synopsis, help text,
 * accepted options and the function that runs it. RunShellCommand looks the first argument up in
 * that table and parses the rest against that command's known options. It answers --help or
 * reports an option error before anything else happens. Only then is the home folder found, TZ
 * pinned and a ShellSession opened on the chosen catalog, after which the command's function runs
 * and gives the exit status. IsShellCommand and ShellCommandsHelp read the same table, so a row
 * added there is recognised, listed and given help everywhere at once.
 */
#include "shell/shell.h"

#include <cstdio>
#include <cstdlib>

#include "shell/shell_commands.h"

namespace qb {

namespace {

// One row of the command table; every piece of a command's help and of its parsing comes from
// here.
struct ShellCommand {
  std::string_view name;
  std::string_view synopsis;  // after "quillbox [--home DIR] "
  // The paragraph after the usage line in the command's own help, already broken into lines and
  // stating its exit statuses.
  std::string_view purpose;
  // A std::string rather than a view because some rows build it by joining kShelfOptionHelp with
  // further lines; empty for commands with no options of their own beyond --catalog.
  std::string options;  // the option lines of its --help
  // Every option the command accepts, each paired with true where its help shows a value
  // (--catalog NAME, --type N) and false for a flag; ParseShellOptions receives this list.
  std::vector<KnownOption> known;
  // Runs the command on a session whose catalog is already chosen and returns the process exit
  // status.
  int (*run)(ShellSession&, const ShellOptions&);
};

// Printed in every command's help between the purpose and the command's own options, because each
// command accepts --catalog; each row still lists --catalog in known so the parser takes it.
constexpr std::string_view kCatalogOption =
    "  --catalog NAME   the catalog NAME or NAME.QX7 in the home (any case); without\n"
    "                   it the catalog of the settings, else EMPTY.QX7\n";

// The commands that read catalogued diskettes again look there too.
constexpr std::string_view kShelfOptionHelp =
    "  --shelf DIR      a folder of diskette images and diskette folders to look\n"
    "                   in, as the disk prompts' shelf does (by label, or by file\n"
    "                   or folder name for a diskette without one); give it once\n"
    "                   for each folder\n";

// The command table, built once on the first call as a function-local static (C++ makes that
// initialisation thread-safe), since several rows build their option text at run time. Its order
// is the order in which ShellCommandsHelp lists the commands.
const std::vector<ShellCommand>& Commands() {
  static const std::vector<ShellCommand> commands = {
      {"add",
       "add [--catalog NAME] [--archives] [--label-from-name] [--replace] [--no-hash] "
       "[--quiet] [--each] PATH...",
       "Reads each PATH (a FAT image, a block device or a folder) as one diskette into\n"
       "the catalog, named by its volume label, as Add/Update reads it; nothing is\n"
       "written to a diskette. A missing catalog is made; a full one grows. The index\n"
       "gets the CRC32, MD5 and SHA-1 of each file and of the image, and the bad\n"
       "sectors met; a PATH with files on bad sectors is told, and still added.\n"
       "Exit status 0 when every PATH was added or updated, 1 when some were skipped,\n"
       "2 when the catalog could not be used.",
       "  --archives       list the members of ZIP, ARC, PAK and LZH archives too\n"
       "  --label-from-name  name a diskette without a label after its file or\n"
       "                   folder name (upper-cased, cut to 11 characters; names\n"
       "                   of the run that share their first 11 keep their ends)\n"
       "  --replace        read a diskette whose label is catalogued again (its\n"
       "                   comments are kept), instead of skipping it\n"
       "  --no-hash        record names and metadata only, no hashes\n"
       "  --quiet          no progress line; only problems and the summary\n"
       "  --each           each PATH is a folder: every diskette image and diskette\n"
       "                   folder below it (as a shelf finds them, in path order)\n",
       {{"--catalog", true},
        {"--archives", false},
        {"--label-from-name", false},
        {"--replace", false},
        {"--no-hash", false},
        {"--quiet", false},
        {"--each", false}},
       ShellAdd},
      {"find",
       "find [--catalog NAME] [--disk | --comment] TEXT",
       "Lists the files whose name holds TEXT (any case): disk, file, comment.\n"
       "Exit status 0 when something was found, 1 when nothing was, 2 on an error.",
       "  --disk           list the disks whose name holds TEXT: disk, free K, files\n"
       "  --comment        list the files whose comment holds TEXT\n",
       {{"--catalog", true}, {"--disk", false}, {"--comment", false}},
       ShellFind},
      {"list",
       "list [--catalog NAME]",
       "Lists every disk in disk-table order: disk, free K (or ?), file count.",
       "",
       {{"--catalog", true}},
       ShellList},
      {"report",
       "report [--catalog NAME] [--type N] [--lines N] [--output FILE]",
       "Writes the report that Report to File writes (code page 437, CR LF, pages\n"
       "ended by form feeds).",
       "  --type N         report type 1-5 (1 files by name, 2 files by disk, 3 files\n"
       "                   with comments, 4 disks by name, 5 disks by free space);\n"
       "                   default: the settings\n"
       "  --lines N        lines per page, 8-999; default: the settings\n"
       "  --output FILE    write to FILE (replaced whole once complete) instead of\n"
       "                   standard output; never one of QuillBox's own files\n",
       {{"--catalog", true}, {"--type", true}, {"--lines", true}, {"--output", true}},
       ShellReport},
      {"export",
       "export [--catalog NAME] --format csv|json|html|dat|dfxml [--full] [--output FILE]",
       "Writes every disk and file with its comment in UTF-8: CSV (a header row\n"
       "disk,free_k,file,comment, one row per file, a disk without files as one row\n"
       "with an empty file, free_k empty when unknown, a cell a spreadsheet would run\n"
       "as a formula started with an apostrophe), JSON (an array of {disk, free_k,\n"
       "files: [{name, comment}]}, free_k null when unknown) or one self-contained\n"
       "HTML page with a search box. From the collection index: dat, a Logiqx XML DAT\n"
       "file (a game per diskette, its image file as the rom with size, CRC-32, MD5\n"
       "and SHA-1), which match reads back; dfxml, Digital Forensics XML (per\n"
       "diskette its image with hashes, its volume and a fileobject per file).",
       "  --format F       csv, json, html, dat or dfxml\n"
       "  --full           add what the index holds of each file: path, long name,\n"
       "                   size, date, attributes, archive (empty when the index has\n"
       "                   no current row), and each disk's source\n"
       "  --output FILE    write to FILE (replaced whole once complete) instead of\n"
       "                   standard output; never one of QuillBox's own files\n",
       {{"--catalog", true}, {"--format", true}, {"--full", false}, {"--output", true}},
       ShellExport},
      {"repair",
       "repair [--catalog NAME] NEWNAME",
       "Reads a damaged catalog and writes NEWNAME.QX7 (never over an existing file)\n"
       "with every disk whose slot, list and comments are whole, and the whole\n"
       "entries of a disk whose list is cut; prints what was kept and what was lost.\n"
       "A sound catalog is copied as Compress Data writes it. The damaged file is\n"
       "never written. Exit status 0 when nothing was lost, 1 when something was\n"
       "(the summary says what), 2 when it could not work.",
       "",
       {{"--catalog", true}},
       ShellRepair},
      {"info",
       "info [--catalog NAME] [--json] DISK",
       "Prints everything the collection index holds of DISK: where it was read from\n"
       "and what it is, its hashes and bad sectors, then one line per entry (path,\n"
       "size, date, attributes, long name, CRC32, MD5, SHA-1, \"bad\" when it lies on\n"
       "a bad sector; archive members indented under their archive).\n"
       "Exit status 0 when the index holds current rows of DISK, 1 when it holds\n"
       "none (or DISK is not catalogued), 2 on an error.",
       "  --json           one JSON object: disk, state, source, files\n",
       {{"--catalog", true}, {"--json", false}},
       ShellInfo},
      {"index",
       "index [--catalog NAME] [--shelf DIR]... [DISK...]",
       "Fills or refreshes the index rows of each DISK (every disk when none is\n"
       "named) by reading its diskette again from where it was read, or, when that\n"
       "is gone or holds another diskette, from the shelf. A diskette whose list no\n"
       "longer matches the catalog's is left as it is (add --replace reads it\n"
       "again), and so is one whose image or files no longer have the digests the\n"
       "index recorded (verify tells what changed). Exit status 0 when every disk\n"
       "is current afterwards, 1 when some could not be, 2 on an error.",
       std::string(kShelfOptionHelp) +
           "  --record-changes record the diskette as it is now even where that\n"
           "                   replaces digests the index recorded\n",
       {{"--catalog", true}, {"--shelf", true}, {"--record-changes", false}},
       ShellIndex},
      {"hash",
       "hash [--catalog NAME] [--shelf DIR]... [DISK...]",
       "Fills the hashes the index lacks of each DISK (every disk when none is\n"
       "named) by reading its diskette again from where it was read, a block device\n"
       "included, or, when that is gone or holds another diskette, from the shelf.\n"
       "A diskette whose list no longer matches the catalog's is left as it is.\n"
       "Exit status 0 when every disk is hashed afterwards, 1 when some could not\n"
       "be, 2 on an error.",
       std::string(kShelfOptionHelp),
       {{"--catalog", true}, {"--shelf", true}},
       ShellHash},
      {"verify",
       "verify [--catalog NAME] [--shelf DIR]... [DISK...]",
       "Reads each DISK (every disk when none is named) again from where it was read\n"
       "(or, when that is gone or holds another diskette, from the shelf) and holds\n"
       "it against the index: a line DISK, changed|missing|unreadable|not\n"
       "hashed, what differs (files changed, removed, added, by path) for each disk\n"
       "that is not unchanged; the counts on standard error. Exit status 0 when every\n"
       "disk is unchanged, 1 otherwise, 2 on an error.",
       std::string(kShelfOptionHelp),
       {{"--catalog", true}, {"--shelf", true}},
       ShellVerify},
      {"dupes",
       "dupes [--catalog NAME] [--min-size N] [--disks]",
       "Lists the files that are on more than one diskette, by size and SHA-1 (as\n"
       "the index holds them, current rows only): a group per content, the one that\n"
       "wastes most bytes first, a blank line between groups, a line per copy:\n"
       "SIZE<TAB>SHA1<TAB>DISK<TAB>PATH.\n"
       "Exit status 0 when something was listed, 1 when nothing was, 2 on an error.",
       "  --min-size N     pass over files under N bytes\n"
       "  --disks          list instead the diskettes whose every file is also on\n"
       "                   others: DISK<TAB>the disks that hold its files, and\n"
       "                   <TAB>identical to DISK... when some hold the very same files\n",
       {{"--catalog", true}, {"--min-size", true}, {"--disks", false}},
       ShellDupes},
      {"match",
       "match [--catalog NAME] [--missing] DAT...",
       "Tells which entry of the DAT files (Logiqx XML, as TOSEC, No-Intro and\n"
       "Redump publish them) each catalogued diskette is, a line per match:\n"
       "DISK<TAB>GAME<TAB>ROM<TAB>image|decoded image|files (by its image file, by\n"
       "the raw image an archival image decodes to, or by every rom of the game\n"
       "being a file of the diskette). A DAT file too large, too deep or with\n"
       "entities of its own is refused.\n"
       "Exit status 0 when something was listed, 1 when nothing was, 2 on an error.",
       "  --missing        list instead the games of the DAT files that no diskette\n"
       "                   is, a line each\n",
       {{"--catalog", true}, {"--missing", false}},
       ShellMatch},
  };
  return commands;
}

// Linear search of the table by exact, case-sensitive name: "Add" or "ad" finds nothing and gives
// nullptr.
const ShellCommand* FindCommand(std::string_view name) {
  for (const ShellCommand& command : Commands())
    if (command.name == name) return &command;
  return nullptr;
}

// Builds the full --help text: the usage line with the global --home, a blank line, the purpose, a
// blank line, the shared --catalog lines, the command's own options, and --help last. For list,
// whose options are empty, the --help line follows the catalog lines directly.
std::string CommandHelp(const ShellCommand& command) {
  std::string text = "Usage: quillbox [--home DIR] " + std::string(command.synopsis) + "\n\n" +
                     std::string(command.purpose) + "\n\n" + std::string(kCatalogOption) +
                     std::string(command.options) + "  --help           show this help and exit\n";
  return text;
}

}  // namespace

// Asks the same table that RunShellCommand dispatches from, so a word accepted here is never
// refused there as unknown.
bool IsShellCommand(std::string_view word) { return FindCommand(word) != nullptr; }

// The text opens with a blank line so it stands apart from the help it is appended to, then gives
// one usage line per command in table order.
std::string ShellCommandsHelp() {
  std::string text = "\nCommands (quillbox COMMAND --help for each one's options):\n";
  for (const ShellCommand& command : Commands())
    text += "  quillbox [--home DIR] " + std::string(command.synopsis) + "\n";
  return text;
}

int RunShellCommand(const HomeFinder& findHome, const std::vector<std::string>& args) {
  // An empty argument list and an unrecognised name both end with the same message and
  // kShellError, before anything is parsed.
  const ShellCommand* command = args.empty() ? nullptr : FindCommand(args[0]);
  if (command == nullptr) {
    std::fprintf(stderr, "quillbox: unknown command\n");
    return kShellError;
  }
  // Only the words after the command name are parsed, and only against that command's known
  // options.
  const ShellOptions options =
      ParseShellOptions(std::vector<std::string>(args.begin() + 1, args.end()), command->known);
  // When options.help is set, it wins over any option error and needs neither a home nor a
  // catalog.
  if (options.help) {
    std::fputs(CommandHelp(*command).c_str(), stdout);
    // The help counts as shown only when StandardOutputWritten returns true for it; otherwise the
    // exit status becomes kShellError.
    return StandardOutputWritten(command->name, kShellOk) ? kShellOk : kShellError;
  }
  // A parse error goes out through ShellProblem under the command's name, and no home or catalog
  // is touched.
  if (!options.error.empty()) {
    ShellProblem(command->name, options.error);
    return kShellError;
  }
  std::string home;
  // findHome runs only here, after the arguments have passed, so a mistyped command line never
  // makes a home folder; findHome reports its own reason on failure.
  if (!findHome(home)) return kShellError;
  // Without TZ the C library looks at /etc/localtime again at every time
  // conversion (one per directory entry read); named once, it reads it once.
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  // The session is built on the home that was found; ChooseCatalog then picks the catalog from the
  // --catalog value, and a failure stops before the command runs.
  ShellSession shell(home);
  if (Status chosen = shell.ChooseCatalog(options.Value("--catalog")); !chosen.ok()) {
    ShellProblem(command->name, chosen.error().message);
    return kShellError;
  }
  const int status = command->run(shell, options);
  // When StandardOutputWritten returns false, any status the command gave, kShellSome or kShellOk
  // included, becomes kShellError.
  return StandardOutputWritten(command->name, status) ? status : kShellError;
}

}  // namespace qb
