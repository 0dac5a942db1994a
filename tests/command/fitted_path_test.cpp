// Paths of any length quoted in the standard message box.
#include "command/fitted_path.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/message_box.h"

namespace qb {
namespace {

TEST(FitPathInMessageTest, LongPathsKeepTheirStartAndLastParts) {
  const auto restored = [](std::string_view path) {
    return " 12 files restored to path '" + std::string(path) + "'.";
  };
  const std::string deepHost = "/home/ann/backups/diskettes/2024-05/restored/from/the/old/box";
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {"C:", " 12 files restored to path 'C:'."},
      {"/home/ann/restore", " 12 files restored to path '/home/ann/restore'."},
      {deepHost + "/and/more/of/it/still",
       " 12 files restored to path '/.../diskettes/2024-05/"
       "restored/from/the/old/box/and/more/of/it/still'."},
      {"C:\\" + std::string(30, 'D') + "\\" + std::string(40, 'E') + "\\LAST",
       " 12 files restored to path 'C:\\...\\" + std::string(40, 'E') + "\\LAST'."},
      // A part that cannot fit beside the text goes whole.
      {"relative/" + std::string(70, 'r') + "/target", " 12 files restored to path '.../target'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string message = FitPathInMessage(c.path, restored);
    EXPECT_EQ(message, c.message);
    EXPECT_TRUE(FitsStandardMessageBox(message));
  }
  // One part too long for the box: the shortest form, cut by the box itself.
  const std::string single = "/" + std::string(150, 'x');
  EXPECT_EQ(FitPathInMessage(single, restored), restored(single));
  EXPECT_EQ(FitPathInMessage("/a/" + std::string(150, 'x'), restored),
            restored("/.../" + std::string(150, 'x')));
}

}  // namespace
}  // namespace qb
