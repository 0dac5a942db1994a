// The screens, menus and fields count from 1; containers count from 0.
#pragma once

#include <cstddef>

namespace qb {

// The index of a 1-based position that the caller has checked (1 or more).
inline std::size_t IndexOf(int position) { return static_cast<std::size_t>(position - 1); }

// The offset of a 0-based count that the caller has checked (0 or more).
inline std::size_t OffsetOf(int count) { return static_cast<std::size_t>(count); }

}  // namespace qb
