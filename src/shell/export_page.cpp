/*
 * Builds one self-contained HTML page of a catalog: styles, a sticky header with figures and a
 * search box, a section per disk with its files, then a filtering script. ExportPage walks the
 * catalog with one callback opening each disk's section and one adding each entry, both sharing
 * the disk's order, the entry's position and the current folder. With full, a CurrentEntries
 * reader matches each walked entry to its index row by order and position, and AppendFullEntry
 * lays rows out as a folder tree.
 */
#include "shell/export_page.h"

#include <optional>

#include "command/command_io.h"
#include "platform/cp437.h"
#include "shell/catalog_walk.h"
#include "shell/export_fields.h"
#include "shell/index_reading.h"

namespace qb {

namespace {

// Escaping the five markup characters keeps a name such as <b> or one with quotes shown as text.
void AppendHtmlText(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

void AppendHtml(std::string& out, std::string_view cp437) {
  // Catalog texts are CP437 bytes; they become UTF-8 first, as the page declares.
  AppendHtmlText(out, Cp437ToUtf8(cp437));
}

// The columns and tree of --full; folders and members indented by depth.
constexpr std::string_view kFullStyle = R"(<style>
li.folder{font-weight:bold}
.size,.date{display:inline-block;color:#555;margin-left:1em}
.size{min-width:7em;text-align:right}
</style>
)";

// The folder a path lies in ("\SUB\"), and how deep.
std::string_view DisketteFolder(std::string_view path) {
  // Either separator ends the folder: "\SUB\A.TXT" gives "\SUB\", a path with no separator an
  // empty folder.
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

std::size_t Depth(std::string_view folder) {
  std::size_t depth = 0;
  // Counts separators, so "\SUB\" is 2 deep and the root "\" 1.
  for (const char c : folder) depth += c == '\\' || c == '/' ? 1 : 0;
  return depth;
}

// One file of a disk in its folder: a heading for each folder it enters.
void AppendFullEntry(std::string& out, const WalkedEntry& entry, const ListedEntry* row,
                     std::string& folder) {
  // Without a row the entry is shown by its catalog name at depth 0, with no size or date.
  std::size_t depth = 0;
  std::string shown = Cp437ToUtf8(entry.name);
  if (row != nullptr) {
    // A member stands under its archive, by the archive's path and its own.
    const std::string here =
        row->member ? std::string(row->archivePath) + "\\" : std::string(DisketteFolder(row->path));
    // folder lives across calls and is reset to "\" for each disk, so a heading appears only when
    // the folder changes and files at the root get none.
    if (here != folder) {
      folder = here;
      out +=
          "<li class=\"folder\" style=\"padding-left:" + std::to_string(Depth(here) - 1) + "em\">";
      AppendHtmlText(out, here);
      out += "</li>\n";
    }
    depth = Depth(here);
    // A member is shown by its own path; any other file by its long name, or its short name when
    // there is none.
    shown = row->member ? row->path : (row->longName.empty() ? row->shortName : row->longName);
  }
  out += "<li style=\"padding-left:" + std::to_string(depth) + "em\">";
  AppendHtmlText(out, shown);
  if (row != nullptr) {
    // DosStampText is empty for a stamp with no date, leaving that column empty; the li stays open
    // for the caller to add a comment and close it.
    out += "<span class=\"size\">" + std::to_string(row->size) + "</span><span class=\"date\">" +
           DosStampText(row->dosDate, row->dosTime) + "</span>";
  }
}

// The header stays at the top while scrolling, so the search box and match count stay in view.
constexpr std::string_view kStyle = R"(<style>
body{font-family:system-ui,sans-serif;margin:0 auto;padding:0 1em;max-width:60em;line-height:1.4}
header{position:sticky;top:0;background:#fff;padding:.5em 0;border-bottom:1px solid #ccc}
h1{font-size:1.3em;margin:.2em 0}
input{font-size:1.1em;width:100%;box-sizing:border-box;padding:.4em}
section{margin:1em 0}
h2{font-size:1.1em;margin:.2em 0;font-family:monospace}
.figures{color:#555;font-size:.9em}
ul{list-style:none;padding:0;margin:.2em 0}
li{font-family:monospace;padding:.1em 0;overflow-wrap:anywhere}
.comment{font-family:system-ui,sans-serif;color:#333;margin-left:1em}
[hidden]{display:none}
</style>
)";

// Hides the files whose name and comment do not hold the typed text (either
// case) and the disks left without one.
constexpr std::string_view kScript = R"(<script>
(function () {
  var box = document.getElementById('search');
  var count = document.getElementById('count');
  var disks = Array.prototype.slice.call(document.querySelectorAll('section'));
  function filter() {
    var wanted = box.value.trim().toUpperCase();
    var shown = 0;
    disks.forEach(function (disk) {
      var any = false;
      disk.querySelectorAll('li').forEach(function (file) {
        var hit = wanted === '' || file.textContent.toUpperCase().indexOf(wanted) >= 0;
        file.hidden = !hit;
        if (hit) { any = true; shown++; }
      });
      disk.hidden = wanted !== '' && !any;
    });
    count.textContent = wanted === '' ? '' : shown + ' matching file(s)';
  }
  box.addEventListener('input', filter);
  filter();
})();
</script>
)";

}  // namespace

Status ExportPage(Catalog& catalog, const std::string& catalogName, std::string& out,
                  ShellIndexView* full) {
  std::optional<CurrentEntries> rows;
  if (full != nullptr) rows.emplace(*full);
  std::size_t disksSeen = 0;
  std::size_t order = 0;
  std::size_t position = 0;
  std::string folder;
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  AppendHtml(out, catalogName);
  out += "</title>\n";
  out += kStyle;
  if (full != nullptr) out += kFullStyle;
  out += "</head>\n<body>\n<header>\n<h1>";
  AppendHtml(out, catalogName);
  out += "</h1>\n<p class=\"figures\">" + std::to_string(catalog.usedCount()) + " disk(s), " +
         std::to_string(catalog.totalFiles()) +
         " file(s)</p>\n<input type=\"search\" id=\"search\" placeholder=\"Find a file\" "
         "aria-label=\"Find a file\" autocomplete=\"off\">\n<p id=\"count\" "
         "class=\"figures\"></p>\n</header>\n<main>\n";
  // open marks a disk's list as not yet closed, so the next disk or the end closes it; a catalog
  // with no disks gets no section.
  bool open = false;
  const Status r = WalkCatalog(
      catalog,
      [&](const DiskFigures& disk) {
        if (open) out += "</ul>\n</section>\n";
        open = true;
        // order counts disks from 0 in walk order and position counts entries within a disk, the
        // keys At looks rows up by.
        order = disksSeen++;
        position = 0;
        folder = "\\";
        out += "<section>\n<h2>";
        AppendHtml(out, WithoutTrailingBlanks(disk.disk->diskName));
        out += "</h2>\n<p class=\"figures\">" +
               (disk.freeK < 0 ? std::string("?") : std::to_string(disk.freeK)) + " K free, " +
               std::to_string(disk.disk->fileCount) + " file(s)</p>\n<ul>\n";
      },
      [&](const WalkedEntry& entry) {
        if (rows) {
          // At only moves forward, passing over index rows before the asked place, so entries are
          // asked in the walk's rising order.
          AppendFullEntry(out, entry, rows->At(order, position++), folder);
        } else {
          out += "<li>";
          AppendHtml(out, entry.name);
        }
        if (!entry.comment.empty()) {
          out += "<span class=\"comment\">";
          AppendHtml(out, entry.comment);
          out += "</span>";
        }
        out += "</li>\n";
      });
  if (open) out += "</ul>\n</section>\n";
  out += "</main>\n";
  out += kScript;
  out += "</body>\n</html>\n";
  // An error of the walk is returned before any error that ended the index scan, which is asked
  // for only in full mode.
  if (r.ok() && rows) return rows->Ended();
  return r;
}

}  // namespace qb
