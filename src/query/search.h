// The three searches of the Search menu: by a fragment of a file name, of a
// disk name or of a comment. Each lists the disks where the fragment occurs
// and opens their file lists; none changes the catalog.
#pragma once

#include "command/session.h"

namespace qb {

enum class SearchKind { kFilename = 1, kDiskname = 2, kComment = 3 };

void Search(Session& session, SearchKind kind);

inline void SearchFilename(Session& session) { Search(session, SearchKind::kFilename); }
inline void SearchDiskname(Session& session) { Search(session, SearchKind::kDiskname); }
inline void SearchComment(Session& session) { Search(session, SearchKind::kComment); }

}  // namespace qb
