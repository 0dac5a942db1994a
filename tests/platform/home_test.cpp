/*
 * Checks how the home folder is picked from an option and environment values, then that MakeHome
 * creates it and accepts it again, that a program path placed in it reports that folder, and which
 * error codes MakeHome returns.
 */
#include "platform/home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/dos_services.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

TEST(HomeTest, ChoiceOrder) {
  struct Case {
    const char* option;
    const char* quillboxHome;
    const char* xdg;
    const char* home;
    const char* chosen;
  };
  // A relative XDG value is skipped for the HOME fallback, while a relative option is kept as
  // given; with everything empty the choice is empty.
  const Case cases[] = {
      {"/opt/qb", "/q", "/x", "/h", "/opt/qb"},
      {"", "/q", "/x", "/h", "/q"},
      {"", "", "/x", "/h", "/x/quillbox"},
      {"", "", "", "/h", "/h/.local/share/quillbox"},
      {"", "", "relative", "/h", "/h/.local/share/quillbox"},
      {"", "", "", "", ""},
      {"here", "", "", "", "here"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseHome(c.option, c.quillboxHome, c.xdg, c.home), c.chosen) << c.chosen;
  }
}

TEST(HomeTest, CreatedWhenMissingAndFoundAgainFromProgramPath) {
  TempFolder folder;
  std::string home;
  ASSERT_EQ(MakeHome(folder / "data/quillbox", home), 0);
  EXPECT_TRUE(std::filesystem::is_directory(home));
  EXPECT_EQ(home, folder / "data/quillbox");
  // Calling MakeHome on a folder that already exists still succeeds.
  ASSERT_EQ(MakeHome(folder / "data/quillbox", home), 0);  // already there

  // The start-up takes everything up to the last separator as its folder.
  DosServices dos;
  dos.SetProgramPath(ProgramPathIn(home));
  std::string path(80, ' ');
  const int length = dos.ProgramPath(path);
  ASSERT_GT(length, 0);
  path.resize(static_cast<std::size_t>(length));
  EXPECT_EQ(path.substr(0, path.rfind('/') + 1), home + "/");

  folder.Write("file", "x");
  // A file in the way gives ENOTDIR, a path below a file gives some nonzero code, and an empty
  // path gives ENOENT.
  EXPECT_EQ(MakeHome(folder / "file", home), ENOTDIR);
  EXPECT_NE(MakeHome(folder / "file/below", home), 0);
  EXPECT_EQ(MakeHome("", home), ENOENT);

  // With no program path set, ProgramPath returns 0 and leaves the buffer as it was.
  DosServices none;
  std::string untouched(80, '#');
  EXPECT_EQ(none.ProgramPath(untouched), 0);
  EXPECT_EQ(untouched, std::string(80, '#'));
}

}  // namespace
}  // namespace qb
