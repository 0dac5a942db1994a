/*
 * Reports failed catalog results to the user and, before a change, rereads and checks ownership of
 * the open catalog.
 */
#include "catalog/command_failure.h"

namespace qb {

bool CommandFailed(Session& session, const CatalogResult& result) {
  if (result.ok()) return false;
  session.console.Warn();
  session.messageLine = result.message;
  return true;
}

bool CatalogCanChange(Session& session) {
  session.catalog.CatchUp();
  return !CommandFailed(session, session.catalog.CheckOwned());
}

}  // namespace qb
