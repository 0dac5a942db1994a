/*
 * Holds the state that one shell command runs in, and the helpers that choose and open its catalog
 * and write its output. The constructor stores home with a trailing '/', which ChooseCatalog and
 * OpenForReading strip off again. ChooseCatalog has to run before OpenForReading, because it
 * writes the chosen name into the settings that catalogName returns. The free functions write
 * one-line problems to standard error and open and check the command's output.
 */
#include "shell/shell_session.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "catalog/catalog_files.h"
#include "command/command_io.h"
#include "command/settings.h"
#include "platform/home.h"
#include "platform/short_names.h"
#include "platform/shown_path.h"

namespace qb {

namespace {

// The fallback when no usable catalog is named in the settings, or the named file is absent.
constexpr std::string_view kEmptyCatalog = "EMPTY.QX7";

// The spelling of name in home when a file is there in any case of its letters.
bool FindInHome(const std::string& home, std::string& name) {
  namespace fs = std::filesystem;
  // A directory error ends the search with false instead of throwing. The first entry that matches
  // in iteration order wins.
  std::error_code ec;
  for (fs::directory_iterator it(home, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string found = it->path().filename().string();
    if (SameFileName(found, name)) {
      name = found;
      return true;
    }
  }
  return false;
}

}  // namespace

ShellSession::ShellSession(const std::string& home) {
  session_.programDir = home + "/";
  dos_.SetProgramPath(ProgramPathIn(home));
  session_.settings = ReadSettings(session_.programDir);
}

Status ShellSession::ChooseCatalog(const std::string& option) {
  // Removes the '/' that the constructor appended.
  const std::string home = session_.programDir.substr(0, session_.programDir.size() - 1);
  std::string name;
  if (!option.empty()) {
    name = UpperCased(option);
    if (name.find('.') == std::string::npos) name += ".QX7";
    if (std::string why = UnusableCatalogName(name); !why.empty())
      return Fail(static_cast<int>(CatalogStatus::kInvalidArgument), MessageLine(why));
    // An explicit name is kept even when no file has it; exists_ is then false.
    exists_ = FindInHome(home, name);
  } else {
    // The catalog the full-screen program would open.
    name = WithoutTrailingBlanks(session_.settings.catalogName);
    // The saved name is used only when it is usable, non-empty, ends in '7' and is present.
    // Otherwise EMPTY.QX7 is chosen, and it stays chosen even when absent.
    exists_ = UnusableCatalogName(name).empty() && !name.empty() && name.back() == '7' &&
              FindInHome(home, name);
    if (!exists_) {
      name = std::string(kEmptyCatalog);
      exists_ = FindInHome(home, name);
    }
  }
  session_.settings.catalogName = name;
  return Ok();
}

Status ShellSession::OpenForReading() {
  const std::string home = session_.programDir.substr(0, session_.programDir.size() - 1);
  const CatalogResult r = session_.catalog.LoadForReading(home, catalogName());
  if (!r.ok()) return Fail(static_cast<int>(r.status), MessageLine(r.message));
  return Ok();
}

std::string MessageLine(std::string_view message) {
  // For example, "  Disk full  " becomes "Disk full". An empty or all-blank message gives an empty
  // line.
  const auto first = message.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return WithoutTrailingBlanks(message.substr(first));
}

void ShellProblem(std::string_view command, std::string_view text) {
  std::fprintf(stderr, "quillbox %.*s: %.*s\n", static_cast<int>(command.size()), command.data(),
               static_cast<int>(text.size()), text.data());
}

Result<OutputFile> OpenOutput(const Session& session, const std::string& path) {
  // With no path, the check is made against whatever standard output is open on.
  const std::string own = path.empty() ? session.ownFiles.OwnFileOpenAs(STDOUT_FILENO)
                                       : session.ownFiles.OwnFileAt(path);
  if (!own.empty())
    return Fail(EPERM, "Will not write over QuillBox's own file " + ShownHostPath(own) + ".");
  Result<OutputFile> opened = OutputFile::Open(path);
  if (opened.ok()) return opened;
  const int err = opened.error().code;
  const std::string shown = ShownHostPath(path);
  switch (err) {
    case OutputFile::kNoReader: return Fail(err, "cannot write " + shown + ": no process reads it");
    case OutputFile::kNotAFile:
      return Fail(err, "cannot write " + shown + ": not a file, fifo or character device");
    default: return Fail(err, "cannot create " + shown + ": " + std::strerror(err));
  }
}

std::string OutputWriteProblem(const std::string& path, int err) {
  return "cannot write " + (path.empty() ? std::string("standard output") : ShownHostPath(path)) +
         ": " + std::strerror(err);
}

bool StandardOutputWritten(std::string_view command, int status) {
  // errno is cleared so that a stale value is not reported. If flushing fails without setting
  // errno, EIO is reported instead. clearerr resets the stream for later checks.
  errno = 0;
  const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  const int err = errno != 0 ? errno : EIO;
  std::clearerr(stdout);
  // Stays silent when the command has already failed, so that only one line is written.
  if (!written && status != kShellError) ShellProblem(command, OutputWriteProblem({}, err));
  return written;
}

}  // namespace qb
