/*
 * Runs the Configuration menu's setting commands: each edits one field of session.settings, most
 * through a one-line prompt, and only Config. Save writes the settings to disk. Numeric answers
 * pass through LeadingNumber, so text after the number is ignored and decimals are rounded. A
 * refused answer brings a warning or a message and the prompt again; Esc keeps the old setting,
 * except in Data Disk Drive, which keeps asking until a letter in range is given.
 */
#include "app/settings_commands.h"

#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>

#include "app/status_window.h"
#include "catalog/rounding.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "ui/input_dialog.h"
#include "ui/item_list.h"
#include "ui/window.h"

namespace qb {

namespace {

// code is the character the screen is filled with; the hot key marks its entry in the chooser.
struct BackgroundChoice {
  char hotKey;
  unsigned char code;
};

constexpr std::array<BackgroundChoice, 13> kBackgrounds = {{
    {'1', 32},
    {'2', 176},
    {'3', 177},
    {'4', 178},
    {'5', 219},
    {'6', 220},
    {'7', 221},
    {'8', 186},
    {'9', 205},
    {'A', 197},
    {'B', 206},
    {'C', 216},
    {'D', 215},
}};

// The screen row of each table line; row 6 is left blank between the heading and the five types.
constexpr std::array<std::pair<int, std::string_view>, 6> kReportTypes = {{
    {5, "Type       Data Items            Sort By"},
    {7, "  1   File Names & Disk Names   File Name"},
    {8, "  2   File Names & Disk Names   Disk Name"},
    {9, "  3   File Names & Comments     File Name"},
    {10, "  4   Disk Names & Free Space   Disk Name"},
    {11, "  5   Disk Names & Free Space   Free Space"},
}};

// The input arrow is appended to the prompt before it goes to Ask.
Answer AskWithArrow(Session& session, std::string_view prompt, std::string_view fieldTemplate) {
  return Ask(session, std::string(prompt) + std::string(kInputArrow), fieldTemplate);
}

// The number an answer starts with (blanks, a sign, digits, a decimal
// fraction), rounded half to even; 0 when it starts with none.
long long LeadingNumber(std::string_view text) {
  // For example, " 2.5x" reads 2.5 and rounds to 2, "-3.5" rounds to -4, and "abc" gives 0.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // A sign counts only when it comes straight after the leading blanks.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  double value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + (text[i++] - '0');
  }
  // Each fraction digit is weighted by a scale that shrinks tenfold: "7.25" adds 0.2 and then 0.05
  // to 7.
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      value += (text[i] - '0') * scale;
      scale /= 10;
    }
  }
  return RoundHalfEven(negative ? -value : value);
}

}  // namespace

const std::vector<std::string>& BackgroundChoices() {
  // Each entry is "^", the hot key, " ║ " and 14 copies of the fill character, so the chooser
  // shows a sample of every pattern.
  static const std::vector<std::string> choices = [] {
    std::vector<std::string> list;
    for (const BackgroundChoice& c : kBackgrounds) {
      list.push_back(std::string("^") + c.hotKey + " \xBA " +
                     std::string(14, static_cast<char>(c.code)));
    }
    return list;
  }();
  return choices;
}

void BackgroundChar(Session& session) {
  Screen& screen = session.console.screen();
  const ColorScheme& colors = session.settings.colors;
  // Kept across passes, so the list reopens on the pattern picked last.
  int selection = 1;
  for (;;) {
    // The window is drawn again on each pass because the fill below paints over it.
    WINDMAN(screen, 7, 4, 19, 23, kBorderStandard, colors.dataPair, kShadowLowerRight,
            colors.dataPair.foreground, "Backgrounds");
    const int r = ItemChooser(
        session.console, BackgroundChoices(), selection, 5, 22, 7, kHotKeyMarker,
        MenuColors{colors.dataPair, colors.dataHighlightPair, colors.dataHighlightPair});
    // Esc ends the command, keeping the pattern picked last, already stored in the settings.
    if (r <= 0) return;
    session.settings.backgroundChar = kBackgrounds[static_cast<std::size_t>(r - 1)].code;
    selection = r;
    // Repaints from row 2 down, leaving row 1 untouched, then redraws the status window over the
    // new pattern.
    FillArea(screen, 2, 1, kScreenRows, kScreenColumns, session.settings.backgroundChar,
             colors.dialogHighlightPair);
    DrawStatusWindow(session);
  }
}

void DataDiskDrive(Session& session) {
  for (;;) {
    const std::string answer = UpperCased(
        AskWithArrow(session, " Enter letter of disk drive to use for input ", "?").text);
    // Esc and Return on an empty field leave no text, which is below "A", so
    // the command ends only with a letter.
    if (answer < "A" || answer > "P") {
      ShowAtOnce(session, " Diskette drive letter must be between A and P inclusive. ");
      continue;
    }
    session.settings.dataDrivePath = answer.substr(0, 1) + ":\\";
    // The message shows the first two characters of the path, e.g. "B:".
    session.messageLine =
        "QUILLBOX will now use diskette drive " + session.settings.dataDrivePath.substr(0, 2);
    return;
  }
}

void ZipFilenames(Session& session) {
  Settings& s = session.settings;
  const std::string current = s.zipFilenames != 0 ? " ENABLED" : " DISABLED";
  const std::string other = s.zipFilenames != 0 ? " DISABLED" : " ENABLED";
  ShowAtOnce(session, "The option of adding ZIP filenames to the QUILLBOX database is currently" +
                          current + ".");
  // Only "Y", in either case after upper-casing, toggles the option; any other answer, Esc
  // included, keeps it and still reports the current state.
  const std::string answer = UpperCased(AskWithArrow(session,
                                                     " Do you want to change the ZIP option from" +
                                                         current + " to" + other + " (Y/N)? ",
                                                     "?")
                                            .text);
  // Any non-zero value is on, and the complement of most of them is too: "Y"
  // sets the plain values instead.
  if (answer == "Y") s.zipFilenames = s.zipFilenames != 0 ? 0 : -1;
  session.messageLine = "The option of adding ZIP filenames to the QUILLBOX database is now" +
                        std::string(s.zipFilenames != 0 ? " ENABLED." : " DISABLED.");
}

void PrintLinesPerPage(Session& session) {
  for (;;) {
    ShowAtOnce(session,
               "The number you enter below will be the number of lines on each page of "
               "QUILLBOX's output report.");
    const Answer answer =
        AskWithArrow(session, " Specify the number of lines per page you want to print ", "999");
    // Esc or an empty field keeps both page lengths as they were.
    if (!answer.entered()) return;
    const long long n = LeadingNumber(answer.text);
    // Values below kShortestPage only sound a warning and ask again.
    if (n < kShortestPage) {
      session.console.Warn();
      continue;
    }
    session.settings.printLinesPerPage = static_cast<int>(n);
    // The body length is always the printed length less kPageFrameLines.
    session.settings.bodyLinesPerPage = static_cast<int>(n) - kPageFrameLines;
    return;
  }
}

void ReportTypeCommand(Session& session) {
  Screen& screen = session.console.screen();
  for (;;) {
    const ColorPair dialog = session.settings.colors.dialogPair;
    WINDMAN(screen, 4, 3, 12, 45, kBorderStandard, dialog, kShadowLowerRight, 0, " Report Types ");
    // The table keeps the dialog attribute computed at start, also after a
    // colour change.
    for (const auto& [row, text] : kReportTypes) {
      // Each table line is written at its own row from column 3.
      WriteText(screen, text, row, 3, session.dialogAttribute, 0, 1);
    }
    const Answer answer =
        AskWithArrow(session, " Specify the type of report you want (1 -- 5) ", "9");
    if (!answer.entered()) return;
    const long long n = LeadingNumber(answer.text);
    // "2.5" rounds to 2 and is accepted; 0, negatives and values above kLastReportType warn and
    // ask again.
    if (n < 1 || n > kLastReportType) {
      session.console.Warn();
      continue;
    }
    session.settings.reportType = static_cast<int>(n);
    return;
  }
}

void ConfigSave(Session& session) {
  // A return of 0 from WriteSettings means the settings were written to the program folder.
  if (WriteSettings(session.programDir, session.settings) == 0) {
    session.messageLine = "QUILLBOX configuration data saved O.K.";
    return;
  }
  FailCommand(session, "Unable to access or create `QUILLBOX.CFG'; probable disk full.");
}

}  // namespace qb
