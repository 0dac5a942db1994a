// export: the whole catalog as CSV, JSON or one HTML page, in UTF-8.
#include <string>

#include "command/command_io.h"
#include "platform/cp437.h"
#include "shell/catalog_walk.h"
#include "shell/export_page.h"
#include "shell/shell_commands.h"

namespace qb {

namespace {

constexpr std::size_t kFlushSize = 1 << 20;

// Text gathered and written in large pieces; the first failure is kept.
class Sink {
 public:
  explicit Sink(OutputFile& output) : output_(output) { text_.reserve(kFlushSize + 4096); }
  std::string& text() { return text_; }
  void MaybeFlush() {
    if (text_.size() >= kFlushSize) Flush();
  }
  void Flush() {
    if (failed_.ok() && !text_.empty()) failed_ = output_.Write(text_);
    text_.clear();
  }
  // Everything written and the output in place, or the first failure.
  Status Finish() {
    Flush();
    if (!failed_.ok()) return failed_;
    return output_.Finish();
  }

 private:
  OutputFile& output_;
  std::string text_;
  Status failed_;
};

// A text cell. One that a spreadsheet would take for a formula (a hostile
// image can name a member "=HYPERLINK(...)") starts with an apostrophe
// inside a quoted field, as the usual advice against CSV injection has it:
// the spreadsheet shows the text and runs nothing.
void AppendCsvField(std::string& out, std::string_view cp437) {
  const std::string text = Cp437ToUtf8(cp437);
  const bool formula =
      !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  if (!formula && text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  if (formula) out += '\'';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Free space in K: a number that is never negative (unknown is negative),
// so no cell of it can start with "-"; unknown is written as given.
std::string FreeField(const DiskFigures& disk, std::string_view unknown) {
  return disk.freeK < 0 ? std::string(unknown) : std::to_string(disk.freeK);
}

void AppendJsonString(std::string& out, std::string_view cp437) {
  out += '"';
  for (const char c : Cp437ToUtf8(cp437)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

CatalogResult ExportCsv(Catalog& catalog, Sink& sink) {
  std::string& out = sink.text();
  out += "disk,free_k,file,comment\r\n";
  // A disk without files is one row with an empty file.
  const DiskFigures* pending = nullptr;
  std::string diskFields;
  const auto endDisk = [&] {
    if (pending != nullptr) out += diskFields + ",\r\n";
  };
  CatalogResult r = WalkCatalog(
      catalog,
      [&](const DiskFigures& disk) {
        endDisk();
        pending = &disk;
        diskFields.clear();
        AppendCsvField(diskFields, WithoutTrailingBlanks(disk.disk->diskName));
        // Empty when unknown, so the column stays numeric in a spreadsheet.
        diskFields += ',' + FreeField(disk, "") + ',';
      },
      [&](const WalkedEntry& entry) {
        pending = nullptr;
        out += diskFields;
        AppendCsvField(out, entry.name);
        out += ',';
        AppendCsvField(out, entry.comment);
        out += "\r\n";
        sink.MaybeFlush();
      });
  if (r.ok()) endDisk();
  return r;
}

CatalogResult ExportJson(Catalog& catalog, Sink& sink) {
  std::string& out = sink.text();
  out += '[';
  bool firstDisk = true;
  bool firstEntry = true;
  CatalogResult r = WalkCatalog(
      catalog,
      [&](const DiskFigures& disk) {
        if (!firstDisk) out += "]},";
        firstDisk = false;
        firstEntry = true;
        out += "\n{\"disk\":";
        AppendJsonString(out, WithoutTrailingBlanks(disk.disk->diskName));
        out += ",\"free_k\":" + FreeField(disk, "null") + ",\"files\":[";
      },
      [&](const WalkedEntry& entry) {
        if (!firstEntry) out += ',';
        firstEntry = false;
        out += "\n {\"name\":";
        AppendJsonString(out, entry.name);
        out += ",\"comment\":";
        AppendJsonString(out, entry.comment);
        out += '}';
        sink.MaybeFlush();
      });
  if (!firstDisk) out += "]}";
  out += "\n]\n";
  return r;
}

}  // namespace

int ShellExport(ShellSession& shell, const ShellOptions& options) {
  if (!options.operands.empty()) {
    ShellProblem("export", "unexpected argument '" + options.operands[0] + "'");
    return kShellError;
  }
  const std::string format = options.Value("--format");
  if (format != "csv" && format != "json" && format != "html") {
    ShellProblem("export", format.empty()
                               ? "missing --format csv|json|html"
                               : "--format wants csv, json or html, not '" + format + "'");
    return kShellError;
  }
  const std::string path = options.Value("--output");
  Result<OutputFile> output = OpenOutput(shell.session(), path);
  if (!output.ok()) {
    ShellProblem("export", output.error().message);
    return kShellError;
  }
  std::string error;
  if (!shell.OpenForReading(error)) {
    ShellProblem("export", error);
    return kShellError;
  }
  Sink sink(*output);
  Catalog& catalog = shell.catalog();
  const CatalogResult r = format == "csv" ? ExportCsv(catalog, sink)
                          : format == "json"
                              ? ExportJson(catalog, sink)
                              : ExportPage(catalog, shell.catalogName(), sink.text());
  if (!r.ok()) {
    ShellProblem("export", MessageLine(r.message));
    return kShellError;
  }
  if (Status written = sink.Finish(); !written.ok()) {
    ShellProblem("export", OutputWriteProblem(path, written.error().code));
    return kShellError;
  }
  return kShellOk;
}

}  // namespace qb
