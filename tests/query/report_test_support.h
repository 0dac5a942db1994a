// A session for the report tests, with the expected page texts built from
// their parts.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "support/catalog_fixture.h"
#include "support/session_fixture.h"

namespace qb::test {

inline std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

inline std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// A body line of three 24-character cells.
inline std::string Row3(const std::string& a, const std::string& b, const std::string& c) {
  return " " + a + "   " + b + "   " + c;
}
inline const std::string kBlankCell = Blanks(24);

// One page: title, underline, empty line, heading, rule, body, empty line,
// page line, and the form-feed line when the page goes to paper or a file.
inline std::vector<std::string> ExpectedPage(const std::string& catalogName,
                                             const std::string& heading, const std::string& rule,
                                             const std::vector<std::string>& body, int page,
                                             int pages, bool formFeed = true) {
  const std::string title = catalogName + " Contents on " + Today();
  std::vector<std::string> lines = {
      Blanks(22) + title, Blanks(20) + std::string(title.size() + 4, '='), "", heading, rule};
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("");
  lines.push_back(Blanks(30) + "Page " + std::to_string(page) + " of " + std::to_string(pages));
  if (formFeed) lines.push_back("\f");
  return lines;
}

inline std::string CrLfText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The text split at CR LF; a last piece without CR LF is kept as it is.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class ReportSessionTest : public SessionTest {
 protected:
  void SetUp() override {
    // Scripted keys answer the waits: a look for a key while the printer is
    // fed finds none, as when the user types nothing meanwhile.
    term.pollsFindKeys = false;
    session.settings.catalogName = "TEST.QX7   ";  // trailing blanks never show
    console.SetupClock(0, 1, 9, 1, 56, session.settings.colors.menuPair.attribute(), 1);
    console.SwitchClock(true);
  }

  void UseCatalog(const std::vector<FixtureDisk>& disks) {
    ASSERT_TRUE(WriteCatalogFixture(session.catalog, home, "TEST.QX7", disks).ok());
  }
  std::string ReportPath() const { return home + "/QUILLBOX.RPT"; }
};

}  // namespace qb::test
