// Writing DAT files in the Logiqx XML form, laid out as TOSEC's are, game by
// game as they come (a document of any length in bounded memory). What the
// DAT reader reads back as it was written, once texts are as ShownText makes
// them (the reader gives them so).
#pragma once

#include "collection/dat_file.h"
#include "collection/text_output.h"

namespace qb {

class DatWriter {
 public:
  explicit DatWriter(ChunkSink sink) : out_(std::move(sink)) {}

  Status Begin(const DatHeader& header);
  Status Add(const DatGame& game);
  // Ends the document and hands on the rest of it.
  Status End();

 private:
  TextOutput out_;
};

}  // namespace qb
