#include "ui/input_dialog.h"

#include "ui/line_editor.h"
#include "ui/window.h"

namespace qb {

namespace {
constexpr char kFieldFill = '\xB0';  // "░"
// Every character class but the one of codes 128 to 255.
constexpr int kDialogClasses = -17;
}  // namespace

std::string InputDialog(Console& console, ColorPair colors, ColorPair field_colors,
                        std::string_view prompt, std::string_view field_template,
                        std::string_view answer) {
  Screen& screen = console.screen();
  WINDMAN(screen, 24, 2, 24, 79, kBorderStandard, colors, kNoShadow, colors.foreground,
          " Dialog Box ", 0, 0);
  TextColor(screen, colors.foreground, colors.background);
  Locate(screen, 24, 2);
  Print(screen, prompt);
  Locate(screen, 24, static_cast<int>(prompt.size()) + 2);
  TextColor(screen, field_colors.foreground, field_colors.background);

  const std::size_t width = field_template.size();
  std::string text(answer.substr(0, width));
  int length = static_cast<int>(text.size());
  text.resize(width, kFieldFill);
  console.SetEditorOptions(std::string_view(&kFieldFill, 1), 0, 0, 0, 1);
  console.SetEditorStart(1, 0);
  int exit_key = 0;
  SINPUT(console, text, length, kDialogClasses, 0, field_colors.attribute(), exit_key);

  text.erase(text.find_last_not_of(' ') + 1);
  if (exit_key == kExitEsc || text.empty()) text = std::string(1, static_cast<char>(exit_key));
  Locate(screen, 1, 1);
  HideCursor(screen);
  return text;
}

}  // namespace qb
