// export: the whole catalog as CSV, JSON or one HTML page, in UTF-8; or the
// collection as its index holds it (export_collection.h).
#include <optional>
#include <string>

#include "command/command_io.h"
#include "platform/cp437.h"
#include "shell/catalog_walk.h"
#include "shell/export_collection.h"
#include "shell/export_fields.h"
#include "shell/export_page.h"
#include "shell/index_reading.h"
#include "shell/shell_commands.h"
#include "shell/source_json.h"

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

void AppendCsvField(std::string& out, std::string_view cp437) {
  AppendCsvText(out, Cp437ToUtf8(cp437));
}

// Free space in K: a number that is never negative (unknown is negative),
// so no cell of it can start with "-"; unknown is written as given.
std::string FreeField(const DiskFigures& disk, std::string_view unknown) {
  return disk.freeK < 0 ? std::string(unknown) : std::to_string(disk.freeK);
}

void AppendJsonString(std::string& out, std::string_view cp437) {
  AppendJsonText(out, Cp437ToUtf8(cp437));
}

// The fields --full adds to a file's row: path, long name, size, date,
// attributes, archive, its digests and whether it lies on a bad sector; all
// empty when the index holds no current row.
void AppendFullCsv(std::string& out, const ListedEntry* entry) {
  if (entry == nullptr) {
    out += ",,,,,,,,,";
    return;
  }
  AppendCsvText(out, entry->path);
  out += ',';
  AppendCsvText(out, entry->longName);
  out += ',';
  AppendDecimal(out, entry->size);
  out += ',';
  AppendDosStamp(out, entry->dosDate, entry->dosTime);
  out += ',';
  AppendAttributes(out, entry->attributes);
  out += ',';
  if (entry->member) AppendCsvText(out, entry->archivePath);
  // The digests are lowercase hex, checked as read: nothing to quote.
  out += ',';
  out += entry->crc32;
  out += ',';
  out += entry->md5;
  out += ',';
  out += entry->sha1;
  out += entry->onBadSector ? ",1" : ",0";
}

// The fields --full adds to a file of the JSON export: null when the index
// holds no current row for it.
void AppendJsonEntry(std::string& out, const ListedEntry* entry) {
  if (entry == nullptr) {
    out +=
        ",\"path\":null,\"long_name\":null,\"size\":null,\"date\":null,"
        "\"attributes\":null,\"archive\":null,\"crc32\":null,\"md5\":null,\"sha1\":null,"
        "\"bad\":null";
    return;
  }
  out += ",\"path\":";
  AppendJsonText(out, entry->path);
  out += ",\"long_name\":";
  if (entry->longName.empty()) {
    out += "null";
  } else {
    AppendJsonText(out, entry->longName);
  }
  out += ",\"size\":";
  AppendDecimal(out, entry->size);
  out += ",\"date\":";
  const std::string date = DosStampText(entry->dosDate, entry->dosTime);
  if (date.empty()) {
    out += "null";
  } else {
    AppendJsonText(out, date);
  }
  out += ",\"attributes\":";
  AppendJsonText(out, AttributeText(entry->attributes));
  out += ",\"archive\":";
  if (entry->member) {
    AppendJsonText(out, entry->archivePath);
  } else {
    out += "null";
  }
  AppendJsonHashes(out, entry->crc32, entry->md5, entry->sha1);
  out += entry->onBadSector ? ",\"bad\":true" : ",\"bad\":false";
}

Status ExportCsv(Catalog& catalog, Sink& sink, ShellIndexView* full) {
  std::string& out = sink.text();
  out += full != nullptr
             ? "disk,free_k,file,comment,path,long_name,size,date,attributes,archive,crc32,md5,"
               "sha1,bad\r\n"
             : "disk,free_k,file,comment\r\n";
  std::optional<CurrentEntries> entries;
  if (full != nullptr) entries.emplace(*full);
  std::size_t disksSeen = 0;
  std::size_t order = 0;
  std::size_t position = 0;
  // A disk without files is one row with an empty file.
  const DiskFigures* pending = nullptr;
  std::string diskFields;
  const auto endDisk = [&] {
    if (pending == nullptr) return;
    out += diskFields + ',';
    if (full != nullptr) out += ",,,,,,,,,,";
    out += "\r\n";
  };
  Status r = WalkCatalog(
      catalog,
      [&](const DiskFigures& disk) {
        endDisk();
        order = disksSeen++;
        position = 0;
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
        if (entries) {
          out += ',';
          AppendFullCsv(out, entries->At(order, position));
        }
        ++position;
        out += "\r\n";
        sink.MaybeFlush();
      });
  if (r.ok()) endDisk();
  if (r.ok() && entries) return entries->Ended();
  return r;
}

Status ExportJson(Catalog& catalog, Sink& sink, ShellIndexView* full) {
  std::string& out = sink.text();
  out += '[';
  std::optional<CurrentEntries> entries;
  if (full != nullptr) entries.emplace(*full);
  std::size_t disksSeen = 0;
  std::size_t order = 0;
  std::size_t position = 0;
  bool firstDisk = true;
  bool firstEntry = true;
  Status r = WalkCatalog(
      catalog,
      [&](const DiskFigures& disk) {
        if (!firstDisk) out += "]},";
        firstDisk = false;
        firstEntry = true;
        order = disksSeen++;
        position = 0;
        out += "\n{\"disk\":";
        AppendJsonString(out, WithoutTrailingBlanks(disk.disk->diskName));
        out += ",\"free_k\":" + FreeField(disk, "null");
        if (full != nullptr) {
          out += ",\"source\":";
          if (full->Current(order) && order < full->disks.size()) {
            AppendJsonSource(out, full->disks[order].disk);
          } else {
            out += "null";
          }
        }
        out += ",\"files\":[";
      },
      [&](const WalkedEntry& entry) {
        if (!firstEntry) out += ',';
        firstEntry = false;
        out += "\n {\"name\":";
        AppendJsonString(out, entry.name);
        out += ",\"comment\":";
        AppendJsonString(out, entry.comment);
        if (entries) AppendJsonEntry(out, entries->At(order, position));
        ++position;
        out += '}';
        sink.MaybeFlush();
      });
  if (!firstDisk) out += "]}";
  out += "\n]\n";
  if (r.ok() && entries) return entries->Ended();
  return r;
}

// Says how many disks the --full fields are empty for, and why.
void TellNotCurrent(const ShellIndexView& full) {
  std::size_t stale = 0;
  std::size_t absent = 0;
  for (const DiskState state : full.view->states()) {
    stale += state == DiskState::kStale ? 1 : 0;
    absent += state == DiskState::kAbsent ? 1 : 0;
  }
  if (stale + absent == 0) return;
  ShellProblem("export", std::to_string(stale + absent) +
                             " disk(s) without current rows in the index (" +
                             std::to_string(stale) + " out of date, " + std::to_string(absent) +
                             " not indexed): their files' --full fields are empty; quillbox "
                             "index fills them");
}

}  // namespace

int ShellExport(ShellSession& shell, const ShellOptions& options) {
  if (!options.operands.empty()) {
    ShellProblem("export", "unexpected argument '" + options.operands[0] + "'");
    return kShellError;
  }
  const std::string format = options.Value("--format");
  const bool collection = format == "dat" || format == "dfxml";
  if (format != "csv" && format != "json" && format != "html" && !collection) {
    ShellProblem("export", format.empty() ? "missing --format csv|json|html|dat|dfxml"
                                          : "--format wants csv, json, html, dat or dfxml, not '" +
                                                format + "'");
    return kShellError;
  }
  if (collection && options.Has("--full")) {
    ShellProblem("export", "--full goes with csv, json or html only");
    return kShellError;
  }
  const std::string path = options.Value("--output");
  Result<OutputFile> output = OpenOutput(shell.session(), path);
  if (!output.ok()) {
    ShellProblem("export", output.error().message);
    return kShellError;
  }
  if (collection) {
    return ExportCollection(
        shell, format == "dat" ? CollectionFormat::kDat : CollectionFormat::kDfxml, *output, path);
  }
  if (Status opened = shell.OpenForReading(); !opened.ok()) {
    ShellProblem("export", opened.error().message);
    return kShellError;
  }
  std::optional<ShellIndexView> full;
  if (options.Has("--full")) {
    Result<ShellIndexView> seen = OpenShellIndexView(shell, "export");
    if (!seen.ok()) {
      ShellProblem("export", MessageLine(seen.error().message));
      return kShellError;
    }
    full.emplace(std::move(seen).value());
  }
  ShellIndexView* rows = full ? &*full : nullptr;
  Sink sink(*output);
  Catalog& catalog = shell.catalog();
  const Status r = format == "csv"    ? ExportCsv(catalog, sink, rows)
                   : format == "json" ? ExportJson(catalog, sink, rows)
                                      : ExportPage(catalog, shell.catalogName(), sink.text(), rows);
  if (!r.ok()) {
    TellReadFailure(shell, "export", r.error());
    return kShellError;
  }
  if (Status written = sink.Finish(); !written.ok()) {
    ShellProblem("export", OutputWriteProblem(path, written.error().code));
    return kShellError;
  }
  // Empty fields are never passed off as what the index holds.
  if (full) TellNotCurrent(*full);
  return kShellOk;
}

}  // namespace qb
