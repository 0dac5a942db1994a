/*
 * Pads each name to the catalog's file-name width, lets the user choose one from a single-choice
 * pick list, and returns that name unpadded.
 */
#include "command/catalog_picker.h"

#include "catalog/catalog_format.h"
#include "command/command_io.h"
#include "ui/pick_list.h"
#include "ui/window.h"

namespace qb {

std::string PickCatalogFile(Session& session, std::vector<std::string> names,
                            const std::string& title) {
  for (std::string& name : names) name = FixedText(name, kFileNameSize);
  int selection = 1;
  PickMarks marks;
  const int chosen =
      PickList(session.console, kPickSingle, selection, names,
               DataListFrame(session.settings.colors,
                             {.top = 7, .left = 4, .bottom = 18, .right = 28}, title),
               marks);
  if (chosen == 0) return {};
  // PickList counts from 1, so chosen 3 is names[2].
  return WithoutTrailingBlanks(names[static_cast<std::size_t>(chosen - 1)]);
}

}  // namespace qb
