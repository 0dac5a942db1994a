// A session over a real catalog file for the search, view and restore tests:
// the catalog is built with the catalog's own operations, keys are scripted
// on a headless terminal, and a test can act (swap a diskette, look at the
// screen) at the moment the program reads a given key.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/session.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/headless_terminal.h"
#include "platform/temp_folder.h"

namespace qb::test {

struct FixtureFile {
  std::string name;
  std::string comment;  // empty: none
};

struct FixtureDisk {
  std::string name;
  int freeK = 0;
  std::vector<FixtureFile> files;
};

// A headless terminal that runs actions just before given keys are read and
// keeps every screen it was shown.
class StepTerminal : public HeadlessTerminal {
 public:
  // Runs action when the program reads the next key scripted after this call.
  void Then(std::function<void()> action) {
    actions_.emplace(delivered_ + pending_keys(), std::move(action));
  }
  std::optional<Key> ReadKey(int timeout_ms) override {
    if (pending_keys() > 0) {
      auto [first, last] = actions_.equal_range(delivered_);
      for (auto it = first; it != last; ++it) it->second();
      actions_.erase(first, last);
    }
    std::optional<Key> key = HeadlessTerminal::ReadKey(timeout_ms);
    if (key) ++delivered_;
    return key;
  }
  void Present(Screen& screen) override {
    HeadlessTerminal::Present(screen);
    shown.push_back(screen);
  }

  std::vector<Screen> shown;

 private:
  std::multimap<std::size_t, std::function<void()>> actions_;
  std::size_t delivered_ = 0;
};

class QueryTest : public ::testing::Test {
 protected:
  static constexpr const char* kCatalogName = "TEST.QX7";

  QueryTest() {
    session.programDir = home.path() + "/";
    session.settings.catalogName = kCatalogName;
  }

  // Writes the catalog with the disks in slot order and loads it.
  void MakeCatalog(const std::vector<FixtureDisk>& disks, int slots = 20) {
    ASSERT_TRUE(CreateCatalog(home.path(), kCatalogName, slots).ok());
    Catalog& catalog = session.catalog;
    ASSERT_TRUE(catalog.Load(home.path(), kCatalogName).ok());
    for (std::size_t d = 0; d < disks.size(); ++d) {
      const FixtureDisk& disk = disks[d];
      std::vector<std::int32_t> entries;
      for (const FixtureFile& file : disk.files) {
        std::int32_t position = 0;
        ASSERT_TRUE(catalog.AppendFileEntry(file.name, &position).ok());
        entries.push_back(position);
      }
      for (std::size_t k = 0; k < disk.files.size(); ++k) {
        if (disk.files[k].comment.empty()) continue;
        std::int32_t commentPos = 0;
        ASSERT_TRUE(catalog.WriteComment(entries[k], 0, 0, disk.files[k].comment, commentPos).ok());
      }
      ASSERT_TRUE(catalog
                      .WriteDiskSlot(catalog.SlotPosition(static_cast<int>(d) + 1), disk.name,
                                     entries.empty() ? 0 : entries.front(),
                                     static_cast<std::int16_t>(disk.files.size()),
                                     static_cast<std::int16_t>(disk.freeK))
                      .ok());
    }
    ASSERT_TRUE(catalog.Reload().ok());
  }

  const Screen& screen() const { return console.screen(); }
  std::string Text(int row, int first, int last) const {
    return ScreenText(screen(), row, first, last);
  }
  // The prompt of the dialog box on row 24, without its trailing blanks.
  std::string DialogText() const {
    std::string text = Text(24, 2, 79);
    text.erase(text.find_last_not_of(" ░") + 1);
    return text;
  }
  // The list row (top..bottom) whose cell at column is in the highlight colours; 0 if none.
  int CursorRow(int column, int top = 4, int bottom = 17) const {
    const auto highlight = session.settings.colors.dataHighlightPair.attribute();
    for (int r = top; r <= bottom; ++r) {
      if (screen().At(r, column).attr == highlight) return r;
    }
    return 0;
  }
  // True when some screen shown so far held text at row, column.
  bool WasShown(int row, int column, const std::string& text) const {
    for (const Screen& s : term.shown) {
      if (ScreenText(s, row, column, column + static_cast<int>(text.size()) - 1) == text)
        return true;
    }
    return false;
  }
  // The main screen's background pattern over the whole screen.
  void PaintMainScreen() {
    for (int r = 1; r <= kScreenRows; ++r)
      WriteText(console.screen(), std::string(80, '\xB2'), r, 1,
                session.settings.colors.dialogHighlightPair.attribute());
  }
  // n cells of that pattern as the screen text shows them.
  static std::string Pattern(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "▓";
    return out;
  }

  qb::TempFolder home;
  StepTerminal term;
  Console console{term};
  DosServices dos;
  Session session{console, dos};
};

}  // namespace qb::test
