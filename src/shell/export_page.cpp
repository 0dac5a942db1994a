#include "shell/export_page.h"

#include "command/command_io.h"
#include "platform/cp437.h"
#include "shell/catalog_walk.h"

namespace qb {

namespace {

void AppendHtml(std::string& out, std::string_view cp437) {
  for (const char c : Cp437ToUtf8(cp437)) {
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

CatalogResult ExportPage(Catalog& catalog, const std::string& catalogName, std::string& out) {
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  AppendHtml(out, catalogName);
  out += "</title>\n";
  out += kStyle;
  out += "</head>\n<body>\n<header>\n<h1>";
  AppendHtml(out, catalogName);
  out += "</h1>\n<p class=\"figures\">" + std::to_string(catalog.usedCount()) + " disk(s), " +
         std::to_string(catalog.totalFiles()) +
         " file(s)</p>\n<input type=\"search\" id=\"search\" placeholder=\"Find a file\" "
         "aria-label=\"Find a file\" autocomplete=\"off\">\n<p id=\"count\" "
         "class=\"figures\"></p>\n</header>\n<main>\n";
  bool open = false;
  const CatalogResult r = WalkCatalog(
      catalog,
      [&](const DiskFigures& disk) {
        if (open) out += "</ul>\n</section>\n";
        open = true;
        out += "<section>\n<h2>";
        AppendHtml(out, WithoutTrailingBlanks(disk.disk->diskName));
        out += "</h2>\n<p class=\"figures\">" +
               (disk.freeK < 0 ? std::string("?") : std::to_string(disk.freeK)) + " K free, " +
               std::to_string(disk.disk->fileCount) + " file(s)</p>\n<ul>\n";
      },
      [&](const WalkedEntry& entry) {
        out += "<li>";
        AppendHtml(out, entry.name);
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
  return r;
}

}  // namespace qb
