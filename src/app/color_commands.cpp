/*
 * Runs the Screen Colors command: a Selections list picks one of the six colour pairs, then a
 * colour bar and a chooser side by side pick its background and then its foreground, while a
 * sample main screen on the right redraws in the current scheme. The chosen pair is written in
 * place through the member pointers of kItemPairs, so the list order and that array's order must
 * match. The dialog colours saved at the start paint the hint box and every erase. Quitting sets
 * the clock up again with the new menu attribute.
 */
#include "app/color_commands.h"

#include <array>

#include "platform/text.h"
#include "ui/item_list.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace qb {

namespace {

// Item 7 of ColorItemList is the separator; items 1 to 6 map to kItemPairs[0] to kItemPairs[5] and
// item 8 is Quit.
constexpr int kSeparatorItem = 7;
// Only the first eight names of ColorNames are offered as backgrounds, while foregrounds use all
// 16.
constexpr int kBackgroundColors = 8;
constexpr int kForegroundColors = 16;

// The part of a Selections entry after "^1 ║ ".
constexpr std::size_t kItemLabelLength = 22;

// The pairs in the order of the Selections list.
constexpr std::array<ColorPair ColorScheme::*, 6> kItemPairs = {
    &ColorScheme::menuPair,   &ColorScheme::menuHotKeyPair,
    &ColorScheme::dataPair,   &ColorScheme::dataHighlightPair,
    &ColorScheme::dialogPair, &ColorScheme::dialogHighlightPair,
};

// The colours the command started with: the hint box and every erase keep
// them while the user changes the dialog pairs.
struct SavedColors {
  ColorPair dialogPair;
  ColorPair dialogHighlightPair;
};

// The two colour numbers being chosen; each selection starts its own at 0.
struct Chosen {
  int background = 0;
  int foreground = 0;
};

// The choosers draw in the data pair, with the data highlight pair used for both the bar and the
// hot keys.
MenuColors ChooserColors(const ColorScheme& colors) {
  return MenuColors{colors.dataPair, colors.dataHighlightPair, colors.dataHighlightPair};
}

void OpenDataWindow(Session& session, int top, int left, int bottom, int right,
                    std::string_view title) {
  const ColorPair data = session.settings.colors.dataPair;
  WINDMAN(session.console.screen(), top, left, bottom, right, kBorderStandard, data,
          kShadowLowerRight, data.foreground, title);
}

void PrintIn(Screen& screen, ColorPair pair, std::string_view text) {
  TextColor(screen, pair.foreground, pair.background);
  Print(screen, text);
}

// First repaints rows 3 to 14 of columns 76 to 80 in the saved highlight colours, then draws every
// sample from the live scheme, so a change shows as soon as it is made.
void DrawSampleScreen(Session& session, const SavedColors& saved) {
  Screen& screen = session.console.screen();
  const ColorScheme& c = session.settings.colors;
  const int pattern = session.settings.backgroundChar;
  FillArea(screen, 3, 76, 14, 80, pattern, saved.dialogHighlightPair);
  WINDMAN(screen, 4, 46, 19, 76, kBorderStandard, c.menuPair, kShadowLowerRight,
          c.menuPair.foreground, "Main Screen");
  FillArea(screen, 4, 46, 19, 76, pattern, c.dialogHighlightPair);

  // The sample menu row mimics the bar: each "C" is in the hot-key pair and the rest of the word
  // in the menu pair.
  Locate(screen, 4, 46);
  PrintIn(screen, c.menuHotKeyPair, "C");
  PrintIn(screen, c.menuPair, "ommand1  ");
  PrintIn(screen, c.menuHotKeyPair, "C");
  PrintIn(screen, c.menuPair, "ommand2  ");
  PrintIn(screen, c.menuHotKeyPair, "C");
  PrintIn(screen, c.menuPair, "ommand3   ");

  Locate(screen, 6, 47);
  PrintIn(screen, c.dialogHighlightPair, "Dialog Window Highlight Color");

  OpenDataWindow(session, 9, 49, 10, 70, "Data Window");
  // The data and dialog lines are written with attribute bytes, so each line shows exactly its own
  // pair.
  WriteText(screen, " Data Normal text ", 9, 51, c.dataPair.attribute());
  WriteText(screen, "Data Hilight text ", 10, 51, c.dataHighlightPair.attribute());

  WINDMAN(screen, 15, 49, 16, 70, kBorderStandard, c.dialogPair, kShadowLowerRight,
          c.dialogPair.foreground, "Dialog Window");
  WriteText(screen, "Dialog Normal text", 15, 51, c.dialogPair.attribute());
  WriteText(screen, "Dialog Hilight text", 16, 51, c.dialogHighlightPair.attribute());
}

// Rows 22 to 25 hold the hint box; clearing them in the saved colours removes the previous hint
// before a new one is drawn.
void EraseHintArea(Session& session, const SavedColors& saved) {
  FillArea(session.console.screen(), 22, 1, 25, 80, session.settings.backgroundChar,
           saved.dialogHighlightPair);
}

void ShowHint(Session& session, const SavedColors& saved, int item) {
  // Item 1 is "^1 ║ Menu Command Text     ", whose last 22 characters, trimmed, give "Menu Command
  // Text", so the hint is 49 characters long.
  const std::string_view entry = ColorItemList()[static_cast<std::size_t>(item - 1)];
  const std::string label = WithoutTrailingBlanks(entry.substr(entry.size() - kItemLabelLength));
  const std::string hint = "You are setting colors for the " + label + ".";
  // Centres the box: for a 49-character hint, l = (77 - 49) / 2 = 14, so the box spans columns 14
  // to 66.
  const int l = (77 - static_cast<int>(hint.size())) / 2;
  MessageBox(session.console.screen(), 22, l, 24, 80 - l, kBorderStandard, saved.dialogPair,
             kShadowLowerRight, hint);
}

// The colour list on the right of a bar window of the same height, their
// frames joined on the shared column 16.
int ChooseColor(Session& session, int count, std::string_view title) {
  // For 8 colours the list ends on row 11 and for 16 on row 19, matching the height of the bar
  // window opened at row 4.
  const int bottom = 4 + count - 1;
  OpenDataWindow(session, 4, 17, bottom, 40, title);
  const std::uint8_t data = session.settings.colors.dataPair.attribute();
  // Two single characters on column 16, one on row 3 and one on the row below the list, join the
  // borders of the two frames.
  WriteText(session.console.screen(), "\xD1", 3, 16, data);
  WriteText(session.console.screen(), "\xCF", bottom + 1, 16, data);
  const std::vector<std::string>& names = ColorNames();
  // Only the first count names are shown, so the background chooser stops at the eighth colour.
  const std::span<const std::string> shown(names.data(), static_cast<std::size_t>(count));
  // The highlight always starts on the first colour, whatever the pair's current value.
  int selection = 1;
  return ItemChooser(session.console, shown, selection, 18, 46, 4, kHotKeyMarker,
                     ChooserColors(session.settings.colors));
}

// True when a background was chosen; the windows stay on the screen.
bool SelectBackground(Session& session, Chosen& chosen) {
  Screen& screen = session.console.screen();
  OpenDataWindow(session, 4, 3, 4 + kBackgroundColors - 1, 15, "Colors");
  // Each bar row is a strip of 13 blanks in background b with the foreground chosen so far, which
  // is 0 here because Chosen starts at 0.
  for (int b = 0; b < kBackgroundColors; ++b) {
    WriteText(screen, std::string(13, ' '), 4 + b, 3, MakeAttribute(chosen.foreground, b));
  }
  // Reset before choosing, so a cancelled background leaves 0 for the foreground samples that
  // follow.
  chosen.background = 0;
  const int r = ChooseColor(session, kBackgroundColors, "Background Selections");
  if (r <= 0) return false;
  // Chooser entry 1 is colour 0, so r - 1 is the colour number.
  chosen.background = r - 1;
  return true;
}

// True when a foreground was chosen; both windows are erased either way.
bool SelectForeground(Session& session, const SavedColors& saved, Chosen& chosen) {
  Screen& screen = session.console.screen();
  OpenDataWindow(session, 4, 3, 4 + kForegroundColors - 1, 15, "Colors");
  for (int f = 0; f < kForegroundColors; ++f) {
    // Each row shows kSampleText in colour f over the background just chosen, or over colour 0 if
    // that choice was cancelled.
    WriteText(screen, kSampleText, 4 + f, 3, MakeAttribute(f, chosen.background));
  }
  chosen.foreground = 0;
  const int r = ChooseColor(session, kForegroundColors, "Foreground Selections");
  if (r > 0) chosen.foreground = r - 1;
  // Clears the area both windows took, columns 1 to 43 of rows 3 to 21, whether or not a
  // foreground was chosen.
  FillArea(screen, 3, 1, 21, 43, session.settings.backgroundChar, saved.dialogHighlightPair);
  return r > 0;
}

void SetPair(Session& session, const SavedColors& saved, ColorPair& pair) {
  // A fresh Chosen for each pair, so both numbers start at 0.
  Chosen chosen;
  // The background is stored and the sample redrawn before the foreground is asked for; cancelling
  // the background still goes on to the foreground and leaves the pair's background as it was.
  if (SelectBackground(session, chosen)) {
    pair.background = chosen.background;
    DrawSampleScreen(session, saved);
  }
  // The foreground changes only on a real choice; Esc keeps the old one.
  if (SelectForeground(session, saved, chosen)) pair.foreground = chosen.foreground;
}

}  // namespace

// Built once on the first call and kept for the rest of the run.
const std::vector<std::string>& ColorNames() {
  static const std::vector<std::string> names = [] {
    struct Name {
      char hotKey;
      const char* name;
      std::size_t length;
    };
    // The hot keys run 1 to 9, then A to G; each length is the padded width, e.g. "^1 ║ Black" has
    // 10 characters and is padded to 22.
    constexpr std::array<Name, 16> kNames = {{
        {'1', "Black", 22},
        {'2', "Blue", 23},
        {'3', "Green", 22},
        {'4', "Cyan", 23},
        {'5', "Red", 22},
        {'6', "Magenta", 23},
        {'7', "Brown", 22},
        {'8', "White", 23},
        {'9', "Grey", 22},
        {'A', "Light Blue", 23},
        {'B', "Light Green", 22},
        {'C', "Light Cyan", 23},
        {'D', "Light Red", 22},
        {'E', "Light Magenta", 23},
        {'F', "Yellow", 22},
        {'G', "High Intens. White", 23},
    }};
    std::vector<std::string> list;
    for (const Name& n : kNames) {
      std::string entry = std::string("^") + n.hotKey + " \xBA " + n.name;
      // resize pads with blanks; no name is longer than its width, the longest, "High Intens.
      // White", filling exactly 23.
      entry.resize(n.length, ' ');
      list.push_back(entry);
    }
    return list;
  }();
  return names;
}

const std::vector<std::string>& ColorItemList() {
  // Every label after "^n ║ " is 22 characters long, which ShowHint relies on to cut it off the
  // end; the separator line has no "^" hot key.
  static const std::vector<std::string> items = {
      "^1 \xBA Menu Command Text     ",
      "^2 \xBA Menu Command Character",
      "^3 \xBA Data Normal text      ",
      "^4 \xBA Data Highlight text   ",
      "^5 \xBA Dialog Normal text    ",
      "^6 \xBA Dialog Highlight text ",
      "\xC4 \xBA " + std::string(21, '\xC4') + " ",
      "^Q \xBA Quit to Main Menu     ",
  };
  return items;
}

void ScreenColors(Session& session) {
  ColorScheme& colors = session.settings.colors;
  // The copy is taken before any change, because the pairs are edited in place in
  // session.settings.
  const SavedColors saved{colors.dialogPair, colors.dialogHighlightPair};
  for (;;) {
    EraseHintArea(session, saved);
    DrawSampleScreen(session, saved);
    OpenDataWindow(session, 4, 3, 11, 30, "Selections");
    // Reset on every pass, so the list always reopens on its first item.
    int selection = 1;
    const int r = ItemChooser(session.console, ColorItemList(), selection, 4, 19, 4, kHotKeyMarker,
                              ChooserColors(colors));
    // Items 1 to 6 show the hint and edit one pair; e.g. r = 4 selects kItemPairs[3], the data
    // highlight pair.
    if (r >= 1 && r < kSeparatorItem) {
      EraseHintArea(session, saved);
      ShowHint(session, saved, r);
      SetPair(session, saved, colors.*kItemPairs[static_cast<std::size_t>(r - 1)]);
      continue;
    }
    if (r == kSeparatorItem) continue;
    // Quit or Esc: the clock takes the new menu colours.
    session.menuAttribute = colors.menuPair.attribute();
    Console& console = session.console;
    // The clock is switched off while SetupClock runs with the new attribute, then switched back
    // on.
    console.SwitchClock(false);
    console.SetupClock(0, 1, 9, 1, 56, session.menuAttribute, 1);
    console.SwitchClock(true);
    return;
  }
}

}  // namespace qb
