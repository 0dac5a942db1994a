// The state one run of the program works on: what the application core owns
// and hands to every command. Commands take a Session& and nothing else, so a
// test can run a whole session in-process and the next test starts clean.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "catalog/catalog.h"
#include "catalog/own_files.h"
#include "command/settings.h"
#include "command/shelf.h"
#include "platform/child_process.h"
#include "platform/console.h"
#include "platform/dos_services.h"

namespace qb {

struct Session {
  Session(Console& consoleIn, DosServices& dosIn) : console(consoleIn), dos(dosIn) {
    dos.ProtectOwnFiles(&ownFiles);
  }
  ~Session() { dos.ProtectOwnFiles(nullptr); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Console& console;
  DosServices& dos;

  Settings settings;
  Catalog catalog;
  // The outcome of the last command, shown once on the next main screen.
  std::string messageLine;
  // The program's home folder with a trailing separator; every file the
  // program keeps for itself lives here.
  std::string programDir;
  // Set by Delete File(s) so that the re-read of a diskette asks nothing.
  bool silentReread = false;
  // Attributes computed at start from the colour scheme.
  std::uint8_t menuAttribute = 0;
  std::uint8_t dialogAttribute = 0;
  // The shell command line that receives printed reports.
  std::string printerCommand = "lp";
  // How long the print command may take nothing before it counts as failed.
  std::chrono::milliseconds printerStallLimit = PipedCommand::kStallLimit;
  // The folders of diskette images the disk prompts take diskettes from.
  Shelf shelf;
  // The files no write of the program may delete or replace.
  OwnFiles ownFiles{programDir, catalog};
};

}  // namespace qb
