// What every shell command works in: a session over the home with no
// screen, the settings read as the full-screen program reads them, and the
// catalog the command names.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "command/session.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/output_file.h"
#include "platform/result.h"
#include "shell/screenless_terminal.h"

namespace qb {

// The exit statuses, as grep has them.
inline constexpr int kShellOk = 0;
inline constexpr int kShellSome = 1;   // nothing found, some diskettes skipped, or repair lost some
inline constexpr int kShellError = 2;  // wrong arguments, or the catalog could not be used

class ShellSession {
 public:
  explicit ShellSession(const std::string& home);
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  Session& session() { return session_; }
  Catalog& catalog() { return session_.catalog; }

  // Picks the catalog: option (NAME or NAME.QX7, any case, an 8.3 name of
  // the home) when given, else the one the settings name when it is there,
  // else EMPTY.QX7. Fails (with one line for ShellProblem) when option is
  // no name a catalog may have. exists tells whether the file is there; the
  // name is its own spelling then.
  Status ChooseCatalog(const std::string& option);
  const std::string& catalogName() const { return session_.settings.catalogName; }
  bool catalogExists() const { return exists_; }

  // Opens the chosen catalog for reading only, without the lock; the
  // error's code is the CatalogStatus, its message one line for
  // ShellProblem.
  Status OpenForReading();

 private:
  ScreenlessTerminal terminal_;
  Console console_{terminal_};
  DosServices dos_;
  Session session_{console_, dos_};
  bool exists_ = false;
};

// A catalog's message as one line for standard error: without the blanks
// the message boxes put around it.
std::string MessageLine(std::string_view message);

// "quillbox COMMAND: text" on standard error.
void ShellProblem(std::string_view command, std::string_view text);

// The one way a shell command opens its output (standard output when path
// is empty): refused before anything is opened for writing when it is one
// of the program's own files ("Will not write over QuillBox's own file
// NAME."). The error's message is one line for ShellProblem.
Result<OutputFile> OpenOutput(const Session& session, const std::string& path);

// The line that says why writing the output at path (empty: standard
// output) failed with the errno value err.
std::string OutputWriteProblem(const std::string& path, int err);

// Checks what the command wrote to standard output through stdio (its
// flush included). False when a write failed, having said so on standard
// error unless the command had already failed (status 2): one line only.
bool StandardOutputWritten(std::string_view command, int status);

}  // namespace qb
