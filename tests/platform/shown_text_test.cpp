// Text made fit for a line of output or an XML document: what must stay,
// and each kind of byte that must not pass as it is.
#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace qb {
namespace {

TEST(ShownTextTest, KeepsUtf8AndShowsEverythingElseAsAGlyph) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain ASCII", "\\GAMES\\TETRIS.COM", "\\GAMES\\TETRIS.COM"},
      {"UTF-8 of two, three and four bytes", "caf\xc3\xa9 \xe2\x98\xba \xf0\x9f\x92\xbe",
       "caf\xc3\xa9 \xe2\x98\xba \xf0\x9f\x92\xbe"},
      {"a tab, a newline, a carriage return", "A\tB\nC\rD",
       "A\xe2\x97\x8b"
       "B\xe2\x97\x99"
       "C\xe2\x99\xaa"
       "D"},
      {"NUL and the smiley code", std::string("A\0B\x01", 4), "A B\xe2\x98\xba"},
      {"DEL", "A\x7f", "A\xe2\x8c\x82"},
      {"a code page 437 byte that is no UTF-8", "CAF\x90", "CAF\xc3\x89"},
      {"a sequence cut short at the end", "AB\xc3", "AB\xe2\x94\x9c"},
      {"an overlong slash", "\xc0\xaf", "\xe2\x94\x94\xc2\xbb"},
      {"a UTF-16 surrogate", "\xed\xa0\x80", "\xcf\x86\xc3\xa1\xc3\x87"},
      {"a C1 control (CSI)",
       "A\xc2\x9b"
       "B",
       "A\xef\xbf\xbd"
       "B"},
      {"a noncharacter XML cannot hold", "\xef\xbf\xbf", "\xef\xbf\xbd"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownText(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace qb
