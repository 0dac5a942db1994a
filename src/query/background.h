// Erasing part of the screen: the background pattern of the main screen
// painted over a rectangle, so that a closed window leaves the pattern behind.
#pragma once

#include "catalog/session.h"

namespace qb {

void PaintBackground(Session& session, int top, int left, int bottom, int right);

}  // namespace qb
