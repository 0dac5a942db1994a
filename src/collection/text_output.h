// Text made in memory and handed on in large pieces to where the caller
// sends it (standard output, a file being written): what the writers of
// large documents share.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/result.h"

namespace qb {

// Takes each piece of the text in turn; an error stops the writer.
using ChunkSink = std::function<Status(std::string_view piece)>;

class TextOutput {
 public:
  explicit TextOutput(ChunkSink sink) : sink_(std::move(sink)) { text_.reserve(kPiece + 4096); }

  // Where the writer appends.
  std::string& text() { return text_; }
  // Hands the text on once a piece is full.
  Status MaybeFlush() { return text_.size() >= kPiece ? Flush() : Ok(); }
  Status Flush() {
    if (text_.empty()) return Ok();
    Status passed = sink_(text_);
    text_.clear();
    return passed;
  }

 private:
  static constexpr std::size_t kPiece = 1 << 20;
  ChunkSink sink_;
  std::string text_;
};

}  // namespace qb
