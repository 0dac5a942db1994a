#include "query/background.h"

#include "ui/window.h"

namespace qb {

void PaintBackground(Session& session, int top, int left, int bottom, int right) {
  // The settings file may hold any number here; the screen takes one byte.
  const int character = session.settings.backgroundChar & 0xFF;
  FillArea(session.console.screen(), top, left, bottom, right, character,
           session.settings.colors.dialogHighlightPair);
}

}  // namespace qb
