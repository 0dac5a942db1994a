// The commands of the Utilities menu: rebuild, make, switch and sort
// catalogs, measure a diskette's free space, convert old catalogs. Each runs
// one whole dialogue with the user and returns to the command loop; outcomes
// are left in the session's message line.
#pragma once

#include "command/session.h"

namespace qb {

void CompressData(Session& session);
void ExpandData(Session& session);
void MakeDatabase(Session& session);
void SwitchDatabase(Session& session);
void SortByDisknames(Session& session);
void SortByFreeSpace(Session& session);
void ShowFreeSpace(Session& session);
void ConvertToV7Format(Session& session);

}  // namespace qb
