/*
 * Lists every catalogued file in a marking list beneath the choice's notice, keeps the marked rows
 * through ChosenFiles, and returns them only after the user answers Y to a question that states
 * their count.
 */
#include "command/choose_files.h"

#include <span>

#include "command/catalog_dialogs.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "command/file_table.h"
#include "ui/input_dialog.h"
#include "ui/message_box.h"
#include "ui/pick_list.h"
#include "ui/window.h"

namespace qb {

namespace {
// Heading over the list's three filename-and-disk column pairs.
constexpr std::string_view kSelectionTitle =
    "Filename     Disk         Filename     Disk         Filename     Disk    ";
}  // namespace

ReportTable ChooseFiles(Session& session, const FileChoice& choice) {
  if (!CatalogHasDisks(session) || !FileSelectionFits(session)) return {};
  const ColorScheme& colors = session.settings.colors;
  Console& console = session.console;
  ReportTable chosen;
  {
    // Held in this block so that only the chosen rows outlive the list.
    ReportTable selection;
    if (CommandFailed(session, BuildFileTable(session, selection))) return {};
    PaintBackground(session, 21, 1, 25, 80);
    MessageBox(console.screen(), 21, 4, 24, 75, kBorderDouble, colors.dialogPair, kShadowLowerRight,
               choice.notice);
    int cursor = 1;
    PickMarks marks;
    const int marked =
        PickList(console, kPickMarks, cursor, std::span<const ReportRow>(selection),
                 DataListFrame(colors, {.top = 4, .left = 3, .bottom = 18, .right = 77},
                               kSelectionTitle, kNoShadow),
                 marks);
    if (marked == 0) return {};
    chosen = ChosenFiles(selection, marks);
  }
  PaintBackground(session, 21, 1, 25, 80);
  if (chosen.empty()) return {};
  // The count sits between askBefore and askAfter: three marked files put NumberText(3) there.
  const Answer answer = Ask(session,
                            choice.askBefore + NumberText(static_cast<long long>(chosen.size())) +
                                choice.askAfter + std::string(kInputArrow),
                            "?");
  // Only Y, in either case, goes on; any other text returns empty.
  if (UpperCased(answer.text) != "Y") return {};
  return chosen;
}

}  // namespace qb
