// The way past a ZIP member whose sizes follow its data (flag bit 3, as
// streaming zip tools write): its local header cannot say where the next
// header starts, but the central directory lists every member in order.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/dos_services.h"

namespace qb {

// The position of the central directory entry after the entry of the member
// whose local header is at local_position; nothing when the archive has no
// usable end record, no entry for that member, or the entry lies behind it.
// Leaves the handle at local_position.
std::optional<std::int32_t> ZipCentralEntryAfter(DosServices& dos, int handle,
                                                 std::int32_t localPosition);

}  // namespace qb
