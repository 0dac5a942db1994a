// Host paths in messages and documents: shown as they are when every byte
// shows as itself and nothing makes them look quoted, else quoted as ls
// quotes names for the shell, which bash reads back as the very same bytes.
#include "platform/shown_path.h"

#include <gtest/gtest.h>

#include "platform/fat_test_support.h"

namespace qb {
namespace {

TEST(ShownHostPathTest, OnlyPathsThatWouldDriveTheTerminalOrLookQuotedAreQuoted) {
  struct Case {
    std::string path;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"/home/ann/floppies/disk 1.img", "/home/ann/floppies/disk 1.img"},
      {"/tmp/caf\xc3\xa9/\xe2\x82\xac.img", "/tmp/caf\xc3\xa9/\xe2\x82\xac.img"},  // UTF-8
      {"it's.img", "it's.img"},
      {"/tmp/a\nb.img", "'/tmp/a'$'\\n''b.img'"},
      {"\x1b[31mred", "$'\\033''[31mred'"},
      {"tab\there\r", "'tab'$'\\t''here'$'\\r'"},
      {"caf\xe9.img", "'caf'$'\\351''.img'"},                 // Latin-1, not UTF-8
      {std::string("\xc2\x9b") + "2J", "$'\\302\\233''2J'"},  // a C1 control in UTF-8
      {"\xc0\xaf.img", "$'\\300\\257''.img'"},                // an overlong "/"
      {"\xed\xa0\x80", "$'\\355\\240\\200'"},                 // a surrogate
      {"\xe2\x82", "$'\\342\\202'"},                          // cut short
      {"it's\n", "'it'\\''s'$'\\n'"},
      {"a\x7f", "'a'$'\\177'"},
      // XML holds no U+FFFE or U+FFFF: as bytes, so that every document
      // holds the one form.
      {"\xef\xbf\xbe\xef\xbf\xbf.img", "$'\\357\\277\\276\\357\\277\\277''.img'"},
      {"\xef\xbf\xbd.img", "\xef\xbf\xbd.img"},  // U+FFFD is a character like any
      // A name that begins as a quoted one does is quoted too, so that a
      // shown path that begins otherwise is always the path itself.
      {"'lead.img", "\\''lead.img'"},
      {"$'\\n'x.img", "'$'\\''\\n'\\''x.img'"},
      {"\\SUB\\A.IMG", "'\\SUB\\A.IMG'"},
      {"/tmp/'a'$'\\n''b.img", "/tmp/'a'$'\\n''b.img"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(ShownHostPath(c.path), c.shown);
    if (c.shown == c.path) continue;
    // Nothing a terminal acts on is left, and bash reads the bytes back.
    for (const char byte : c.shown) {
      const auto b = static_cast<unsigned char>(byte);
      EXPECT_TRUE(b >= 0x20 && b < 0x7F) << static_cast<int>(b);
    }
    std::string back;
    ASSERT_EQ(fattest::Sh("bash -c " + fattest::Quote("printf %s " + c.shown), &back), 0);
    EXPECT_EQ(back, c.path);
  }
}

}  // namespace
}  // namespace qb
