#include "ui/input_dialog.h"

#include <utility>

#include "platform/text.h"
#include "ui/line_editor.h"
#include "ui/window.h"

namespace qb {

namespace {
constexpr char kFieldFill = '\xB0';  // "░"
// Every character class but the one of codes 128 to 255.
constexpr int kDialogClasses = -17;
// The dialog's line, columns 2 to 79.
constexpr std::size_t kLineCells = 78;
constexpr std::string_view kElision = "...";

// A prompt that quotes a long answer (a path) would leave no room for the
// field on the line: it keeps its start and its end, joined by "...".
std::string FittedPrompt(std::string_view prompt, std::size_t width) {
  if (prompt.size() + width <= kLineCells) return std::string(prompt);
  const std::size_t room =
      kLineCells > width + kElision.size() ? kLineCells - width - kElision.size() : 0;
  const std::size_t tail = room / 2;
  return std::string(prompt.substr(0, room - tail)) + std::string(kElision) +
         std::string(prompt.substr(prompt.size() - tail));
}
}  // namespace

Answer InputDialog(Console& console, ColorPair colors, ColorPair fieldColors,
                   std::string_view prompt, std::string_view fieldTemplate, std::string_view answer,
                   std::size_t scrollLength) {
  Screen& screen = console.screen();
  WINDMAN(screen, 24, 2, 24, 79, kBorderStandard, colors, kNoShadow, colors.foreground,
          " Dialog Box ", 0, 0);
  const std::size_t width = fieldTemplate.size();
  const std::string shown = FittedPrompt(prompt, width);
  TextColor(screen, colors.foreground, colors.background);
  Locate(screen, 24, 2);
  Print(screen, shown);
  Locate(screen, 24, static_cast<int>(shown.size()) + 2);
  TextColor(screen, fieldColors.foreground, fieldColors.background);

  const bool scrolls = scrollLength > width;
  const std::size_t longest = scrolls ? scrollLength : width;
  std::string text(answer.substr(0, longest));
  int length = static_cast<int>(text.size());
  text.resize(longest, kFieldFill);
  // The end of a scrolling field is out of sight, so reaching it rings.
  console.SetEditorOptions(std::string_view(&kFieldFill, 1), 0, 0, scrolls ? 1 : 0, 1);
  console.SetEditorStart(1, 0);
  int exitKey = 0;
  SINPUT(console, text, length, kDialogClasses, 0, fieldColors.attribute(), exitKey,
         static_cast<int>(width));

  text = WithoutTrailingBlanks(text);
  Answer result{AnswerKind::kEntered, std::move(text)};
  if (exitKey == kExitWorkDone) {
    result = {AnswerKind::kWorkDone, {}};
  } else if (exitKey == kExitEsc) {
    result = {AnswerKind::kEscaped, {}};
  } else if (result.text.empty()) {
    result.kind = AnswerKind::kEmpty;
  }
  Locate(screen, 1, 1);
  HideCursor(screen);
  return result;
}

}  // namespace qb
