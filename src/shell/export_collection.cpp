/*
 * Writes the open catalog's collection, as the index holds it, into a caller-opened output as a
 * DAT or DFXML document. ExportCollection opens the listed index view and stamps the document with
 * the catalog name and the current UTC time through HeaderOf or CreatorOf. It streams the document
 * through a sink that notes whether each write failed, which decides the error told, and says the
 * left-out count only after the output finishes.
 */
#include "shell/export_collection.h"

#include <cstdio>
#include <ctime>
#include <optional>

#include "collection/collection_dat.h"
#include "collection/dfxml_writer.h"
#include "command/index_upkeep.h"
#include "shell/collection_listing.h"
#include "shell/export_fields.h"

namespace qb {

namespace {

// What a document says of the catalog it was made of.
struct Made {
  std::string catalog;  // "NAME.QX7"
  std::string moment;   // "YYYY-MM-DD HH:MM:SS" UTC
};

DatHeader HeaderOf(const Made& made) {
  DatHeader header;
  header.name = made.catalog;
  header.description = "The diskettes of the catalog " + made.catalog;
  // The date is the moment's first ten characters and the version the same without dashes, so
  // "YYYY-MM-DD" gives "YYYYMMDD"; an empty moment leaves both empty.
  header.date = made.moment.substr(0, 10);
  header.version = header.date;
  std::erase(header.version, '-');
  header.author = "QuillBox " + std::string(kProgramVersion);
  return header;
}

DfxmlCreator CreatorOf(const Made& made) {
  DfxmlCreator creator;
  creator.catalogName = made.catalog;
  creator.programVersion = std::string(kProgramVersion);
  creator.startTime = made.moment;
  // "YYYY-MM-DD HH:MM:SS" becomes "YYYY-MM-DDTHH:MM:SSZ"; a moment of ten characters or fewer only
  // gains the trailing Z.
  if (creator.startTime.size() > 10) creator.startTime[10] = 'T';
  creator.startTime += 'Z';
  return creator;
}

void TellLeftOut(std::size_t leftOut, std::string_view why) {
  if (leftOut == 0) return;
  // %.*s with the size prints the view without needing a terminating null.
  std::fprintf(stderr, "quillbox export: %zu disk(s) left out (%.*s)\n", leftOut,
               static_cast<int>(why.size()), why.data());
}

}  // namespace

int ExportCollection(ShellSession& shell, CollectionFormat format, OutputFile& output,
                     const std::string& path) {
  std::optional<ShellIndexView> seen = OpenListedIndex(shell, "export");
  if (!seen) return kShellError;
  const Made made{shell.catalogName(), UtcText(static_cast<std::int64_t>(std::time(nullptr)))};
  bool writeFailed = false;
  // writeFailed holds the outcome of the latest write only, so when a writer stops with an error
  // it tells whether the output or the index reading failed.
  const ChunkSink sink = [&](std::string_view piece) -> Status {
    Status written = output.Write(piece);
    writeFailed = !written.ok();
    return written;
  };
  std::size_t leftOut = 0;
  std::string_view why;
  Status done = Ok();
  if (format == CollectionFormat::kDat) {
    Result<CollectionDatCount> count =
        WriteCollectionDat(*seen->view, seen->keys, HeaderOf(made), sink);
    if (count.ok()) {
      leftOut = count->leftOut;
      why = "not current in the index, or without a hashed image";
    } else {
      done = count.error();
    }
  } else {
    Result<DfxmlCount> count = WriteCollectionDfxml(*seen->view, seen->keys, CreatorOf(made), sink);
    if (count.ok()) {
      leftOut = count->leftOut;
      why = "not current in the index";
    } else {
      done = count.error();
    }
  }
  if (!done.ok()) {
    if (writeFailed) {
      ShellProblem("export", OutputWriteProblem(path, done.error().code));
    } else {
      TellReadFailure(shell, "export", done.error());
    }
    return kShellError;
  }
  if (Status finished = output.Finish(); !finished.ok()) {
    ShellProblem("export", OutputWriteProblem(path, finished.error().code));
    return kShellError;
  }
  TellLeftOut(leftOut, why);
  return kShellOk;
}

}  // namespace qb
