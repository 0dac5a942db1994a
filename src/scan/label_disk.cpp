/*
 * Label Disk loops over diskettes: it asks for one, reads and shows its old label, then asks for a
 * new one and writes it, ending at Esc or any failure.
 */
#include "scan/label_disk.h"

#include <string>

#include "command/command_io.h"
#include "command/disk_label.h"
#include "scan/label_entry.h"
#include "ui/input_dialog.h"

namespace qb {

void LabelDisk(Session& session) {
  const std::string newLabelPrompt =
      "Please enter new diskette label (or Esc to quit this function) " + std::string(kInputArrow);
  for (;;) {
    if (!PromptForDisk(session)) return;
    std::string label;
    if (!ReadDataDiskLabel(session, label)) return;
    // A diskette without a label gets the no-label question; a labelled one is shown its label
    // first.
    std::string_view prompt = kNoLabelPrompt;
    if (!label.empty()) {
      session.messageLine = "This disk is labelled: " + WithoutTrailingBlanks(label);
      ShowAtOnce(session, session.messageLine);
      prompt = newLabelPrompt;
    }
    const LabelEntry entry = EnterDiskLabel(session, prompt);
    // A failed entry ends the command; any message it needs has already been set.
    if (entry.failed) return;
    session.messageLine = "Data disk labeled " + WithoutTrailingBlanks(entry.label) + " O.K.";
    ShowAtOnce(session, session.messageLine);
  }
}

}  // namespace qb
