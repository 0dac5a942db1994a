/*
 * LineEditor carries out SINPUT, editing the caller's string in place. The constructor cuts the
 * string to its initial length, Run alternates Show and Act until a key sets a nonzero exit code,
 * and SINPUT pads the result back to the field width. The console's editor options are copied
 * once, at construction. Insert mode follows the keyboard's Insert lock. The cursor is 1-based and
 * may stand at width + 1, one past the last allowed character.
 */
#include "ui/line_editor.h"

#include <algorithm>

#include "platform/positions.h"
#include "platform/text.h"

namespace qb {

namespace {

class LineEditor {
 public:
  LineEditor(Console& console, std::string& text, int length, int allowedClasses, int fillRequired,
             int attribute, int shownCells)
      : console_(console),
        screen_(console.screen()),
        options_(console.GetEditorOptions()),
        text_(text),
        width_(static_cast<int>(text.size())),
        shown_(shownCells > 0 && shownCells < width_ ? shownCells : width_),
        allowed_(allowedClasses),
        fillRequired_(fillRequired != 0),
        attribute_(attribute) {
    // width_ was taken from the padded size before this cut: a 7-cell field with length 3 edits
    // just its first 3 characters.
    text_.resize(static_cast<std::size_t>(std::clamp(length, 0, width_)));
    cursor_ = options_.startColumn;
    // A start column of 0, or one beyond the field, puts the cursor after the text.
    if (cursor_ <= 0 || cursor_ > width_) cursor_ = Length() + 1;
    row_ = screen_.cursor().row;
    column_ = screen_.cursor().column;
    page_ = GetVideoMode().page;
    insert_ = console_.GetLockKeys().insert;
    entryTall_ = screen_.cursor().tall;
  }

  int Run() {
    while (exitKey_ == 0) {
      Show();
      Act(console_.WaitKey());
    }
    // The field is left showing the text's start.
    const int visible = std::min(Length(), shown_);
    // A field that never scrolls already shows its start. Either way, the cells after the text are
    // blanked, which replaces the pad characters.
    if (shown_ < width_) {
      WriteText(screen_, text_.substr(0, static_cast<std::size_t>(visible)), row_, column_,
                attribute_, page_, options_.editWriteMode);
    }
    WriteText(screen_, std::string(static_cast<std::size_t>(shown_ - visible), ' '), row_,
              column_ + visible, attribute_, page_, options_.editWriteMode);
    Locate(screen_, row_, column_);
    screen_.cursor().tall = entryTall_;
    return exitKey_;
  }

 private:
  int Length() const { return static_cast<int>(text_.size()); }
  // 1-based; a position outside the text reads as a character that is not a blank.
  char At(int p) const { return p >= 1 && p <= Length() ? text_[IndexOf(p)] : '\0'; }

  // A field narrower than its text shows the part around the cursor: it
  // moves only as far as the cursor needs, so the cursor stays in a cell of
  // the field.
  void Scroll() {
    if (shown_ == width_) return;
    // With 10 cells shown, moving the cursor to 15 gives scroll 5, putting the cursor in the last
    // shown cell; moving back to 3 then gives scroll 2.
    if (cursor_ - 1 < scroll_) scroll_ = cursor_ - 1;
    if (cursor_ - scroll_ > shown_) scroll_ = cursor_ - shown_;
  }

  void Show() {
    Scroll();
    const std::string_view visible = std::string_view(text_).substr(
        static_cast<std::size_t>(std::min(scroll_, Length())), static_cast<std::size_t>(shown_));
    const int count = static_cast<int>(visible.size());
    WriteText(screen_, visible, row_, column_, attribute_, page_, options_.editWriteMode);
    WriteText(
        screen_,
        std::string(static_cast<std::size_t>(shown_ - count), static_cast<char>(options_.padChar)),
        row_, column_ + count, attribute_, page_, options_.editWriteMode);
    Locate(screen_, row_, column_ + cursor_ - 1 - scroll_);
    ShowCursor(screen_);
    screen_.cursor().tall = insert_;
  }

  void Act(Key key) {
    // Checked first, so idle work ends the edit even just after Ctrl+Q.
    if (key == kKeyWorkDone) {
      exitKey_ = kExitWorkDone;
    } else if (prefix_) {
      prefix_ = false;
      // The prefix is spent on any key; an extended key after it does nothing.
      if (!key.extended()) QuickKey(key.ch);
    } else if (key.extended()) {
      ExtendedKey(key.scan);
    } else if (key.ch < 32) {
      ControlKey(key.ch);
    } else {
      Type(key.ch);
    }
  }

  void ExtendedKey(std::uint8_t scanCode) {
    switch (scanCode) {
      case scan::kInsert:
        // The keyboard has toggled its Insert state already.
        insert_ = console_.GetLockKeys().insert;
        break;
      case scan::kDelete: DeleteAtCursor(); break;
      case scan::kLeft:
        if (cursor_ > 1) --cursor_;
        break;
      case scan::kRight:
        // Right may pass the text's end, up to width_ + 1; typing there pads the gap with blanks.
        if (cursor_ <= width_) ++cursor_;
        break;
      case scan::kHome: cursor_ = 1; break;
      case scan::kEnd: cursor_ = Length() + 1; break;
      case scan::kCtrlLeft: WordLeft(); break;
      case scan::kCtrlRight: WordRight(); break;
      case scan::kCtrlEnd: DeleteToEnd(); break;
      default:
        if (options_.exitOnSpecialKeys) exitKey_ = -scanCode;
        break;
    }
  }

  void ControlKey(std::uint8_t ch) {
    switch (ch) {
      // Ctrl+A and Ctrl+F move by words, Ctrl+D and Ctrl+S by characters, and Ctrl+C and Ctrl+R
      // leave as PgDn and PgUp would.
      case 1: WordLeft(); break;
      case 3:
        if (options_.exitOnSpecialKeys) exitKey_ = -scan::kPgDn;
        break;
      case 4:
        if (cursor_ <= width_) ++cursor_;
        break;
      case 6: WordRight(); break;
      case 7: DeleteAtCursor(); break;
      case 8:
        if (cursor_ > 1) {
          --cursor_;
          DeleteAtCursor();
        }
        break;
      case 9:
        // With any nonzero fillRequired, neither Tab nor Esc ends the edit, and Return only ends
        // it on a full field.
        if (!fillRequired_ && options_.tabMask != 0) exitKey_ = kExitTab;
        break;
      case 13:
        if (!fillRequired_ || Length() == width_) exitKey_ = kExitReturn;
        break;
      case 17: prefix_ = true; break;
      case 18:
        if (options_.exitOnSpecialKeys) exitKey_ = -scan::kPgUp;
        break;
      case 19:
        if (cursor_ > 1) --cursor_;
        break;
      case 20: DeleteWord(); break;
      case 22: {
        // Insert lives in the keyboard's lock state, so it carries over to later questions.
        const LockKeys locks = console_.GetLockKeys();
        console_.SetLockKeys(!locks.insert, locks.caps, locks.num, locks.scroll);
        insert_ = !locks.insert;
        break;
      }
      case 27:
        if (!fillRequired_) exitKey_ = kExitEsc;
        break;
      default: break;
    }
  }

  // The key after Ctrl+Q, as a letter or as its control character.
  void QuickKey(std::uint8_t ch) {
    ch = static_cast<std::uint8_t>(UpperCased(static_cast<char>(ch)));
    // Letters become control codes, so Ctrl+Q followed by Y or by Ctrl+Y both give 25, which
    // deletes to the end.
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<std::uint8_t>(ch - 64);
    switch (ch) {
      case 3:
        if (options_.exitOnSpecialKeys) exitKey_ = -scan::kCtrlPgDn;
        break;
      case 4: cursor_ = Length() + 1; break;
      case 18:
        if (options_.exitOnSpecialKeys) exitKey_ = -scan::kCtrlPgUp;
        break;
      case 19: cursor_ = 1; break;
      case 25: DeleteToEnd(); break;
      default: break;
    }
  }

  void Type(std::uint8_t ch) {
    // A full text is refused before the class check, so beepOnFull rings rather than beepOnReject.
    if (Length() >= width_) {
      if (options_.beepOnFull) console_.Bell();
      return;
    }
    const char c = static_cast<char>(ch);
    // At width_ + 1 the padded text would grow one past the field.
    if (FindCharClass(std::string_view(&c, 1), allowed_) == 0 || cursor_ > width_) {
      if (options_.beepOnReject) console_.Bell();
      return;
    }
    char typed = c;
    if (options_.forceUpper) typed = UpperCased(typed);
    if (cursor_ > Length()) {
      // Typing past the end fills the gap with blanks: "ab" with the cursor at 5 becomes "ab  "
      // plus the character.
      text_.resize(static_cast<std::size_t>(cursor_ - 1), ' ');
      text_ += typed;
    } else if (insert_) {
      text_.insert(static_cast<std::size_t>(cursor_ - 1), 1, typed);
    } else {
      text_[static_cast<std::size_t>(cursor_ - 1)] = typed;
    }
    ++cursor_;
    if (Length() == width_ && options_.acceptWhenFull) exitKey_ = kExitReturn;
  }

  void DeleteAtCursor() {
    if (Length() >= cursor_) text_.erase(static_cast<std::size_t>(cursor_ - 1), 1);
  }

  void DeleteToEnd() {
    if (Length() >= cursor_) text_.resize(static_cast<std::size_t>(cursor_ - 1));
  }

  void DeleteWord() {
    if (Length() < cursor_) return;
    // Deletes the run of blanks, or of other characters, at the cursor; At's '\0' past the end
    // stops the blank loop.
    if (At(cursor_) == ' ') {
      while (At(cursor_) == ' ') DeleteAtCursor();
    } else {
      while (Length() >= cursor_ && At(cursor_) != ' ') DeleteAtCursor();
    }
  }

  void WordLeft() {
    int p = std::min(cursor_, width_);
    if (p > 1) {
      // In "ab cd" from 5, it steps to 4, goes back to the blank at 3, then forward to 4, the
      // start of "cd".
      do --p;
      while (p > 1 && At(p) == ' ');
      while (p > 1 && At(p) != ' ') --p;
      if (At(p) == ' ') ++p;
    }
    cursor_ = p;
  }

  void WordRight() {
    int p = std::min(cursor_, width_);
    while (p < Length() && At(p) != ' ') ++p;
    while (At(p) == ' ') ++p;
    cursor_ = p;
  }

  Console& console_;
  Screen& screen_;
  const EditorOptions options_;
  std::string& text_;
  // The longest text; the field on screen is shown_ cells wide, from the
  // text's character scroll_ + 1 on.
  const int width_;
  const int shown_;
  int scroll_ = 0;
  const int allowed_;
  const bool fillRequired_;
  const int attribute_;
  int cursor_ = 1;
  int row_ = 1;
  int column_ = 1;
  int page_ = 0;
  bool insert_ = false;
  bool entryTall_ = false;
  // Set by Ctrl+Q, so the next key is read by QuickKey.
  bool prefix_ = false;
  int exitKey_ = 0;
};

}  // namespace

void SINPUT(Console& console, std::string& text, int& length, int allowedClasses, int fillRequired,
            int attribute, int& exitKey, int shownCells) {
  // The editor shrinks text to its contents, so the width is kept to pad it back: "hello" typed
  // into 8 cells returns "hello   " and length 5.
  const std::size_t width = text.size();
  exitKey =
      LineEditor(console, text, length, allowedClasses, fillRequired, attribute, shownCells).Run();
  length = static_cast<int>(text.size());
  text.resize(width, ' ');
}

Key GETKEY(Console& console) { return console.WaitKey(); }

}  // namespace qb
