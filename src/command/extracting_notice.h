// What the full-screen commands show while a diskette is read: the name of
// the archive whose members are being read, in the standard message box.
#pragma once

#include <string_view>

#include "command/session.h"
#include "reading/read_events.h"

namespace qb {

// "Extracting filenames from ZIP file NAME.ZIP." at each archive the read
// looks into.
class ExtractingNotice : public ReadEvents {
 public:
  explicit ExtractingNotice(Session& session) : session_(session) {}
  void ArchiveEntered(const DisketteEntry& archive, std::string_view kind) override;

 private:
  Session& session_;
};

}  // namespace qb
