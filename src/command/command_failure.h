// How a command ends when it fails: the warning sound, then why (in the
// messageLine for the main screen, or in a notice that waits for Return).
#pragma once

#include <string>

#include "catalog/catalog.h"
#include "catalog/rebuild_catalog.h"
#include "command/session.h"

namespace qb {

// The warning sound, and why the command failed in the messageLine.
void FailCommand(Session& session, std::string why);

// When result is a failure: FailCommand with its message; true then, so the
// caller ends its command.
bool CommandFailed(Session& session, const CatalogResult& result);
template <typename T>
bool CommandFailed(Session& session, const Result<T>& result) {
  if (result.ok()) return false;
  FailCommand(session, result.error().message);
  return true;
}

// A "Press Return to continue." notice in the dialog box, with the warning sound.
void ShowFailureNotice(Session& session, const std::string& text);

// When a rebuild of the open catalog (or a conversion into a new one)
// failed: tells the user why and returns true. The catalog that was open
// is then unchanged.
bool RebuildFailed(Session& session, const RebuildResult& result);

// True when the open catalog may be changed now. Else the warning sound, why
// not in the messageLine (another QuillBox has it, another program replaced
// it) and false: a command that changes the catalog asks this before it
// touches anything, a diskette included. A catalog that another program may
// have changed is read again first.
bool CatalogCanChange(Session& session);

}  // namespace qb
