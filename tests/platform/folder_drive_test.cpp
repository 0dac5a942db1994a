// Folders mapped to drive letters, seen through the DOS services.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_services.h"
#include "platform/host_path_resolver.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// Every entry a search finds, as "NAME/attribute".
std::vector<std::string> Search(DosServices& dos, const std::string& pattern, int attribute,
                                int* firstResult = nullptr) {
  std::vector<std::string> found;
  int rc = dos.FindFirst(pattern, attribute);
  // The FindFirst result goes out before the loop, so a caller can tell a search that found
  // nothing from one that failed at once.
  if (firstResult != nullptr) *firstResult = rc;
  while (rc == 0) {
    // FoundName needs at least twelve characters, the longest 8.3 name, and returns how many it
    // wrote; the substring drops the rest.
    std::string name(12, ' ');
    const int length = dos.FoundName(name);
    found.push_back(name.substr(0, static_cast<std::size_t>(length)) + "/" +
                    std::to_string(dos.FoundAttribute()));
    rc = dos.FindNext();
  }
  // Every search must end with 18, whether FindFirst found nothing or FindNext ran past the last
  // entry; any other code fails here.
  EXPECT_EQ(rc, 18) << pattern;
  return found;
}

// Gives "<error>" when the open fails, else what one read of up to 4096 bytes returns; the files
// here are all shorter, so one read is whole.
std::string ReadThrough(DosServices& dos, const std::string& name) {
  int handle = 0;
  if (dos.OpenHandle(name, 0, 0, handle) != 0) return "<error>";
  std::string buffer(4096, ' ');
  int count = 0, status = 0;
  dos.ReadHandle(handle, buffer, count, status);
  dos.CloseHandle(handle);
  return buffer.substr(0, static_cast<std::size_t>(count));
}

bool SetDosAttrib(const std::string& file, const std::string& value) {
  // The value is stored as text with its closing NUL; false where the file system takes no user
  // attributes, which the test using it turns into a skip.
  return ::setxattr(file.c_str(), "user.DOSATTRIB", value.c_str(), value.size() + 1, 0) == 0;
}

class FolderDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk = folder.MakeFolder("disk");
    // Each test starts with the empty folder disk as drive A.
    dos.MapDrive('A', disk);
  }
  TempFolder folder;
  std::string disk;
  DosServices dos;
};

TEST_F(FolderDriveTest, NamesAliasesAndOrder) {
  for (const char* name : {"ok.txt", "README.TXT", "readme.txt", "Long File Name.txt",
                           "LONGFI~1.TXT", "another.long.name.doc", "\xC3\xA9t\xC3\xA9.txt",
                           "\xE6\x97\xA5\xE6\x9C\xAC.txt", "trailing.", "NOEXT"}) {
    // Each file holds its own host name, so a read shows which file a DOS name opened.
    folder.Write(std::string("disk/") + name, name);
  }
  folder.MakeFolder("disk/Sub Dir");
  folder.Write("disk/Sub Dir/inner.bin", "inner");

  // Host-name order; valid names upper-cased; every other name has an alias
  // of its own; two names equal but for case both show under that name.
  const std::vector<std::string> expected = {
      "LONGFI~1.TXT/32", "LO~OEESV.TXT/32",  "NOEXT/32",       "README.TXT/32",
      "SU~EVJE6/16",     "AN~50BAU.DOC/32",  "OK.TXT/32",      "README.TXT/32",
      "TR~1R1QM/32",     "\x82T\x82.TXT/32", "__~N00ST.TXT/32"};
  // README.TXT shows twice, once for each host file, and host names starting with bytes above
  // ASCII sort last. Each alias is two leading characters, a tilde and five more, while
  // LONGFI~1.TXT, a real host name, keeps its own.
  EXPECT_EQ(Search(dos, "A:\\*.*", 16), expected);
  // The same folder gives the same names again.
  EXPECT_EQ(Search(dos, "A:\\*.*", 16), expected);

  // Every alias leads back to its own file; a name two files share opens
  // neither.
  const std::vector<std::pair<std::string, std::string>> back = {
      {"A:\\longfi~1.txt", "LONGFI~1.TXT"},
      {"A:\\LO~OEESV.TXT", "Long File Name.txt"},
      {"A:\\an~50bau.doc", "another.long.name.doc"},
      {"A:\\\x82T\x82.TXT", "\xC3\xA9t\xC3\xA9.txt"},
      {"A:\\__~N00ST.TXT", "\xE6\x97\xA5\xE6\x9C\xAC.txt"},
      {"A:\\SU~EVJE6\\INNER.BIN", "inner"},
      {"A:\\ok.TXT", "ok.txt"},
      {"A:\\README.TXT", "<error>"},
  };
  // Lower-case and mixed-case DOS names match too; the shared README.TXT opens neither of its
  // files.
  for (const auto& [name, contents] : back) EXPECT_EQ(ReadThrough(dos, name), contents) << name;

  // In a subdirectory "." and ".." come first.
  EXPECT_EQ(Search(dos, "A:\\SU~EVJE6\\*.*", 16),
            (std::vector<std::string>{"./16", "../16", "INNER.BIN/32"}));
}

// The name of a file stays when other files come and go beside it.
TEST_F(FolderDriveTest, NamesDoNotChangeWithTheFolder) {
  // The alias of Report final.doc is fixed before its neighbours exist.
  folder.Write("disk/Report final.doc", "final");
  const std::vector<std::string> alone = Search(dos, "A:\\*.*", 0);
  ASSERT_EQ(alone, (std::vector<std::string>{"RE~3PAOF.DOC/32"}));
  folder.Write("disk/Report draft.doc", "draft");
  folder.Write("disk/Report.doc", "short");
  // A space sorts before a dot, so Report draft.doc and Report final.doc list ahead of Report.doc,
  // and RE~3PAOF.DOC is the same alias as before.
  EXPECT_EQ(Search(dos, "A:\\*.*", 0),
            (std::vector<std::string>{"RE~CQG9O.DOC/32", "RE~3PAOF.DOC/32", "REPORT.DOC/32"}));
  EXPECT_EQ(ReadThrough(dos, "A:\\RE~3PAOF.DOC"), "final");
  // Deleting by the alias removes only the file it names, as the checks below show.
  EXPECT_EQ(dos.DeleteFile("A:\\RE~3PAOF.DOC"), 0);
  EXPECT_EQ(ReadAll(disk + "/Report draft.doc"), "draft");
  EXPECT_FALSE(fs::exists(disk + "/Report final.doc"));
}

// Two files under one DOS name: the name lists both, leads to the first by
// host name where only looking is asked, and opens, deletes and replaces
// neither.
TEST_F(FolderDriveTest, ANameTwoFilesShareActsOnNeither) {
  const struct {
    const char* first;
    const char* second;
    const char* name;
  } cases[] = {
      {"README.TXT", "readme.txt", "README.TXT"},            // equal but for case
      {"RE~3PAOF.DOC", "Report final.doc", "RE~3PAOF.DOC"},  // an alias that is a real name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's files before writing this case's pair.
    fs::remove_all(disk);
    folder.Write(std::string("disk/") + c.first, "first");
    folder.Write(std::string("disk/") + c.second, "second");
    const std::string name = std::string("A:\\") + c.name;
    // Both files list under the one DOS name.
    EXPECT_EQ(Search(dos, "A:\\*.*", 0),
              (std::vector<std::string>{std::string(c.name) + "/32", std::string(c.name) + "/32"}));
    // FileExists answers -1 for a file it finds, so 0 means the shared name counts as absent.
    EXPECT_EQ(dos.FileExists(name), 0);
    EXPECT_EQ(ReadThrough(dos, name), "<error>");
    // Deleting answers 2, as for a missing file.
    EXPECT_EQ(dos.DeleteFile(name), 2);
    folder.Write("source.txt", "new");
    // Copying onto the shared name fails, and both files keep their contents.
    EXPECT_NE(dos.CopyFile(folder / "source.txt", name), 0);
    EXPECT_EQ(ReadAll(disk + "/" + c.first), "first");
    EXPECT_EQ(ReadAll(disk + "/" + c.second), "second");
  }
}

TEST_F(FolderDriveTest, SearchPatternsAndAttributes) {
  folder.Write("disk/README.TXT", "r");
  folder.Write("disk/notes.doc", "n");
  folder.Write("disk/NOEXT", "x");
  folder.Write("disk/.hidden", "h");
  // Its read-only mode makes this file list as 33, one above the plain files' 32.
  const std::string locked = folder.Write("disk/locked.txt", "l");
  ::chmod(locked.c_str(), 0444);
  folder.MakeFolder("disk/UTIL");

  struct Case {
    std::string pattern;
    int attribute;
    std::vector<std::string> found;
  };
  const std::vector<Case> cases = {
      // In host-name order: capitals before small letters.
      {"A:\\*.*", 0, {"NOEXT/32", "README.TXT/32", "LOCKED.TXT/33", "NOTES.DOC/32"}},
      {"A:\\*.*", 16, {"NOEXT/32", "README.TXT/32", "UTIL/16", "LOCKED.TXT/33", "NOTES.DOC/32"}},
      {"A:\\*.*", 2, {"HI~5CSFK/34", "NOEXT/32", "README.TXT/32", "LOCKED.TXT/33", "NOTES.DOC/32"}},
      {"A:\\*", 0, {"NOEXT/32"}},
      {"A:\\*.TXT", 0, {"README.TXT/32", "LOCKED.TXT/33"}},
      {"a:/re?????.t?t", 0, {"README.TXT/32"}},
      {"A:\\?????.*", 0, {"NOEXT/32", "NOTES.DOC/32"}},
      {"A:\\UTIL", 16, {"UTIL/16"}},
      {"A:\\UTIL", 0, {}},
      {"A:\\..\\..\\*.TXT", 0, {"README.TXT/32", "LOCKED.TXT/33"}},  // never above the root
      {"A:*.DOC", 0, {"NOTES.DOC/32"}},                              // the drive's directory
  };
  // Forward slashes and a lower-case drive letter are taken as well as the DOS forms.
  for (const Case& c : cases) {
    EXPECT_EQ(Search(dos, c.pattern, c.attribute), c.found) << c.pattern << " " << c.attribute;
  }
}

TEST_F(FolderDriveTest, SearchResults) {
  int rc = 0;
  EXPECT_TRUE(Search(dos, "A:\\*.*", 7, &rc).empty());
  EXPECT_EQ(rc, 18);  // an empty diskette
  // An empty pattern gives 2 and a missing folder 3; FindNext after a failed FindFirst has nothing
  // to go on and gives 18.
  EXPECT_EQ(dos.FindFirst("", 16), 2);
  EXPECT_EQ(dos.FindFirst("A:\\NOPE\\*.*", 16), 3);
  EXPECT_EQ(dos.FindNext(), 18);
  dos.MapDrive('A', folder / "no-diskette");
  // A and B answer 21 when their folder is missing or they are unmapped, while an unmapped K
  // answers 15.
  EXPECT_EQ(dos.FindFirst("A:\\*.*", 7), 21);
  EXPECT_EQ(dos.FindFirst("B:\\*.*", 7), 21);
  EXPECT_EQ(dos.FindFirst("K:\\*.*", 7), 15);
}

TEST_F(FolderDriveTest, FoundNameNeedsTwelveCharacters) {
  folder.Write("disk/readme.txt", "x");
  ASSERT_EQ(dos.FindFirst("A:\\*.*", 0), 0);
  std::string shortText(11, '#');
  // A buffer under twelve characters is refused with -1 and left as it was.
  EXPECT_EQ(dos.FoundName(shortText), -1);
  EXPECT_EQ(shortText, std::string(11, '#'));
  std::string text(12, ' ');
  EXPECT_EQ(dos.FoundName(text), 10);
  // Only the name's ten characters are written; the trailing spaces are the buffer's own, as the
  // longer buffer below keeps its # marks past the name.
  EXPECT_EQ(text, "README.TXT  ");
  std::string longer(14, '#');
  EXPECT_EQ(dos.FoundName(longer), 10);
  EXPECT_EQ(longer, "README.TXT####");
}

// A path's folders are found by their short names: a name in capitals leads
// to the folder of exactly that name, never to another that shares it but
// for case, nor past a file that holds the name. A folder whose name an
// entry before it shows takes its alias, so every folder can be reached.
TEST_F(FolderDriveTest, FoldersOnThePathAreFoundByTheirShortNames) {
  // SUB and sub are two folders, each holding a file named ONE.TXT; DATA is a file beside a folder
  // named data.
  folder.Write("disk/SUB/ONE.TXT", "upper");
  folder.Write("disk/sub/ONE.TXT", "lower");
  folder.Write("disk/DATA", "a file");
  folder.Write("disk/data/TWO.TXT", "two");
  folder.Write("disk/Mixed/THREE.TXT", "three");
  // SUB and sub, matched as its capitals, both lead to the folder SUB; the folder sub is reached
  // only through its alias. DATA\TWO.TXT fails because DATA is the file, while data takes an
  // alias; Mixed has no capital twin, so MIXED finds it.
  const std::vector<std::pair<std::string, std::string>> paths = {
      {"A:\\SUB\\ONE.TXT", "upper"},      {"A:\\sub\\one.txt", "upper"},
      {"A:\\SU~L8ES4\\ONE.TXT", "lower"}, {"A:\\DATA\\TWO.TXT", "<error>"},
      {"A:\\DA~5LO57\\TWO.TXT", "two"},   {"A:\\MIXED\\THREE.TXT", "three"},
  };
  for (const auto& [name, contents] : paths) EXPECT_EQ(ReadThrough(dos, name), contents) << name;
  EXPECT_EQ(Search(dos, "A:\\SUB\\*.*", 0), (std::vector<std::string>{"ONE.TXT/32"}));
  // Capital host names sort first, so the aliased lower-case folders list last, and DATA lists as
  // the file it is.
  EXPECT_EQ(Search(dos, "A:\\*.*", 16), (std::vector<std::string>{"DATA/32", "MIXED/16", "SUB/16",
                                                                  "DA~5LO57/16", "SU~L8ES4/16"}));
}

TEST_F(FolderDriveTest, OnlyFilesAndFoldersAreListed) {
  folder.Write("disk/FILE.TXT", "f");
  folder.Write("outside/SECRET.TXT", "s");
  // The FIFO, the socket and both directory links must all be left out of the listing.
  ASSERT_EQ(::mkfifo((disk + "/FIFO").c_str(), 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sockPath = disk + "/SOCK";
  // The path must leave room in sun_path for a closing NUL, which the zeroed address supplies.
  ASSERT_LT(sockPath.size(), sizeof address.sun_path);
  sockPath.copy(address.sun_path, sockPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(sock);
  fs::create_directory_symlink(folder / "outside", disk + "/LINKDIR");
  // A link to the disk folder itself, a loop a listing must not follow.
  fs::create_directory_symlink(disk, disk + "/LOOP");
  // 0x16 also asks for hidden, system and directory entries, and still only the plain file shows.
  EXPECT_EQ(Search(dos, "A:\\*.*", 0x16), (std::vector<std::string>{"FILE.TXT/32"}));
  // The FIFO does not count as an existing file, nor the loop link as a folder.
  EXPECT_EQ(dos.FileExists("A:\\FIFO"), 0);
  EXPECT_EQ(dos.DirectoryExists("A:\\LOOP"), 0);
}

TEST_F(FolderDriveTest, DosAttribExtendedAttribute) {
  const std::string plain = folder.Write("disk/PLAIN.TXT", "p");
  const std::string marked = folder.Write("disk/MARKED.TXT", "m");
  const std::string dotted = folder.Write("disk/.shown", "d");
  const std::string sysDir = folder.MakeFolder("disk/SYSDIR");
  const std::string locked = folder.Write("disk/LOCKED.TXT", "l");
  if (!SetDosAttrib(marked, "0x26")) GTEST_SKIP() << "no user extended attributes here";
  // A dot file is otherwise hidden; 0x20 makes it a plain file, listed under its alias at 32.
  ASSERT_TRUE(SetDosAttrib(dotted, "0x20"));
  ASSERT_TRUE(SetDosAttrib(sysDir, "0x16"));
  // Samba keeps binary data after the text; the read-only bit is the mode's.
  const char samba[] = "0x21\0\x03\x00\x04";
  // The size includes the bytes after the text's NUL, so only the text up to it may be read.
  ASSERT_EQ(::setxattr(locked.c_str(), "user.DOSATTRIB", samba, sizeof samba, 0), 0);
  ::chmod(locked.c_str(), 0444);
  ASSERT_TRUE(SetDosAttrib(plain, "garbage"));
  // Values are read as hex: MARKED's 0x26 gives 38, SYSDIR's 0x16 gives 22 and LOCKED's 0x21 gives
  // 33, while PLAIN's unreadable value falls back to 32.
  EXPECT_EQ(Search(dos, "A:\\*.*", 0x16),
            (std::vector<std::string>{"SH~2GGKL/32", "LOCKED.TXT/33", "MARKED.TXT/38",
                                      "PLAIN.TXT/32", "SYSDIR/22"}));
  // Also in a folder below the root.
  const std::string inner = folder.Write("disk/SYSDIR/INNER.SYS", "i");
  ASSERT_TRUE(SetDosAttrib(inner, "0x04"));
  // 0x04 stays exactly 4, with no archive bit added.
  EXPECT_EQ(Search(dos, "A:\\SYSDIR\\*.*", 0x16),
            (std::vector<std::string>{"./16", "../16", "INNER.SYS/4"}));
}

TEST_F(FolderDriveTest, LabelFile) {
  folder.Write("disk/FILE.TXT", "f");
  std::string label(11, ' ');
  int length = 5;
  // With no label file the read answers 18 and sets length to 0 from the 5 it held.
  EXPECT_EQ(dos.ReadVolumeLabel("A", label, length), 18);
  EXPECT_EQ(length, 0);

  // The file's text is upper-cased and its newline dropped, giving eleven characters.
  folder.Write("disk/.volume-label", "BackupDisk1\n");
  EXPECT_EQ(dos.ReadVolumeLabel("A:\\", label, length), 0);
  EXPECT_EQ(label, "BACKUPDISK1");
  EXPECT_EQ(length, 11);
  std::string tooShort(10, ' ');
  // A buffer under eleven characters is refused with -1, left untouched, and length is set to 0.
  EXPECT_EQ(dos.ReadVolumeLabel("a", tooShort, length), -1);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(tooShort, std::string(10, ' '));

  // The search with attribute 08h finds the label only, in 8.3 form; the
  // label file itself is never listed.
  EXPECT_EQ(Search(dos, "A:\\*.*", 8), (std::vector<std::string>{"BACKUPDI.SK1/8"}));
  // The label stays out of every ordinary search, even one asking for hidden and system entries.
  EXPECT_EQ(Search(dos, "A:\\*.*", 0x16), (std::vector<std::string>{"FILE.TXT/32"}));
  // The label file cannot be reached by its host name either.
  EXPECT_EQ(dos.FileExists("A:\\.volume-label"), 0);

  // The label's trailing spaces are dropped and a newline ends the file.
  EXPECT_EQ(dos.WriteVolumeLabel("A", "MY DISK    "), 0);
  EXPECT_EQ(ReadAll(disk + "/.volume-label"), "MY DISK\n");
  std::string again(12, '.');
  EXPECT_EQ(dos.ReadVolumeLabel("A", again, length), 0);
  // Only length characters, seven here, are written; the rest keeps the caller's dots.
  EXPECT_EQ(again, "MY DISK.....");
  EXPECT_EQ(length, 7);

  EXPECT_EQ(dos.DeleteVolumeLabel("A"), 0);
  EXPECT_FALSE(fs::exists(disk + "/.volume-label"));
  EXPECT_EQ(dos.ReadVolumeLabel("A", label, length), 18);
  // Deleting when no label exists still succeeds.
  EXPECT_EQ(dos.DeleteVolumeLabel("A"), 0);  // no label: nothing to do
  // An empty drive name refuses the write with -1.
  EXPECT_EQ(dos.WriteVolumeLabel("", "X          "), -1);
}

TEST_F(FolderDriveTest, EmptyAndUnmappedDrives) {
  struct Case {
    char letter;
    std::string path;  // empty: unmapped
    int code;
  };
  // Unmapped A and B answer 21, other unmapped letters 15, and a letter mapped to a missing folder
  // 21 whatever the letter.
  const Case cases[] = {
      {'A', "", 21},
      {'B', "", 21},
      {'C', "", 15},
      {'Z', "", 15},
      {'A', folder / "missing", 21},
      {'D', folder / "missing", 21},
  };
  for (const Case& c : cases) {
    // A fresh DosServices for each case, so no mapping carries over.
    DosServices drives;
    if (!c.path.empty()) drives.MapDrive(c.letter, c.path);
    const std::string drive(1, c.letter);
    std::string label(11, ' ');
    int length = 0;
    EXPECT_EQ(drives.ReadVolumeLabel(drive, label, length), c.code) << c.letter;
    EXPECT_EQ(drives.FindFirst(drive + ":\\*.*", 7), c.code) << c.letter;
    EXPECT_EQ(drives.DeleteFile(drive + ":\\X.TXT"), c.code) << c.letter;
    // Free space, directory tests and label writes give their own failure values rather than the
    // drive's error code.
    EXPECT_EQ(drives.DriveFreeSpace(drive), -1) << c.letter;
    EXPECT_EQ(drives.DirectoryExists(drive + ":\\"), 0) << c.letter;
    EXPECT_EQ(drives.WriteVolumeLabel(drive, "LABEL      "), -1) << c.letter;
  }
}

TEST_F(FolderDriveTest, RepointedLinkIsAnotherDiskette) {
  folder.Write("one/.volume-label", "ONE");
  folder.Write("two/.volume-label", "TWO");
  const std::string slot = folder / "slot";
  fs::create_directory_symlink(folder / "one", slot);
  // The drive is mapped to the link's path, not to its target.
  dos.MapDrive('A', slot);
  std::string label(11, ' ');
  int length = 0;
  ASSERT_EQ(dos.ReadVolumeLabel("A", label, length), 0);
  EXPECT_EQ(label.substr(0, 3), "ONE");
  fs::remove(slot);
  // With the link gone the drive answers 21, and once it points elsewhere the other label shows,
  // so the path is looked at again on each call.
  EXPECT_EQ(dos.ReadVolumeLabel("A", label, length), 21);
  fs::create_directory_symlink(folder / "two", slot);
  ASSERT_EQ(dos.ReadVolumeLabel("A", label, length), 0);
  EXPECT_EQ(label.substr(0, 3), "TWO");
}

TEST_F(FolderDriveTest, WriteProtectedFolder) {
  folder.Write("disk/FILE.TXT", "old");
  folder.Write("disk/.volume-label", "PROTECTED");
  folder.Write("host/SOURCE.TXT", "new");
  // Mode 0555 takes write permission off the folder itself.
  ASSERT_EQ(::chmod(disk.c_str(), 0555), 0);
  // Deleting and creating answer 19, label writes and deletes give -1, and a copy onto the drive
  // gives 2.
  EXPECT_EQ(dos.DeleteFile("A:\\FILE.TXT"), 19);
  EXPECT_EQ(dos.CreateEmptyFile("A:\\SCRATCH.$$$"), 19);
  EXPECT_EQ(dos.WriteVolumeLabel("A", "OTHER      "), -1);
  EXPECT_EQ(dos.DeleteVolumeLabel("A"), -1);
  EXPECT_EQ(dos.CopyFile(folder / "host/SOURCE.TXT", "A:\\FILE.TXT"), 2);
  // Reading goes on as before, and nothing changed.
  EXPECT_EQ(ReadThrough(dos, "A:\\FILE.TXT"), "old");
  EXPECT_EQ(ReadAll(disk + "/.volume-label"), "PROTECTED");
  // Only FILE.TXT and the label file remain, so nothing was added.
  EXPECT_EQ(std::distance(fs::directory_iterator(disk), fs::directory_iterator()), 2);
  // A missing file is still "not found" on a protected diskette.
  EXPECT_EQ(dos.DeleteFile("A:\\NONE.TXT"), 2);
  // The tab flipped back: writable again.
  ASSERT_EQ(::chmod(disk.c_str(), 0755), 0);
  // Once writable again, the same delete succeeds.
  EXPECT_EQ(dos.DeleteFile("A:\\FILE.TXT"), 0);
}

TEST_F(FolderDriveTest, Confinement) {
  const std::string secret = folder.Write("outside/SECRET.TXT", "secret");
  folder.Write("disk/SUB/REAL.TXT", "real");
  // Links leading out by absolute and relative path, one that stays inside, a directory link out,
  // and a label file that links out.
  fs::create_symlink(secret, disk + "/LINK.TXT");
  fs::create_symlink("../outside/SECRET.TXT", disk + "/REL.TXT");
  fs::create_symlink("SUB/REAL.TXT", disk + "/INNER.TXT");
  fs::create_directory_symlink(folder / "outside", disk + "/OUTDIR");
  fs::create_symlink(secret, disk + "/.volume-label");

  // Only the inner link shows, as a plain file, and it reads its target.
  EXPECT_EQ(Search(dos, "A:\\*.*", 0x16), (std::vector<std::string>{"INNER.TXT/32", "SUB/16"}));
  EXPECT_EQ(ReadThrough(dos, "A:\\INNER.TXT"), "real");

  // Each climbs past the root with .. or passes through a link that leads outside.
  const std::vector<std::string> escapes = {
      "A:\\..\\..\\outside\\SECRET.TXT",
      "A:\\..\\outside\\SECRET.TXT",
      "A:/../../OUTSIDE/SECRET.TXT",
      "A:\\SUB\\..\\..\\OUTSIDE\\SECRET.TXT",
      "A:\\LINK.TXT",
      "A:\\REL.TXT",
      "A:\\OUTDIR\\SECRET.TXT",
      "A:..\\outside\\secret.txt",
  };
  // None of these may be seen, read, deleted, copied from or copied onto.
  for (const std::string& name : escapes) {
    EXPECT_EQ(dos.FileExists(name), 0) << name;
    EXPECT_EQ(ReadThrough(dos, name), "<error>") << name;
    EXPECT_NE(dos.DeleteFile(name), 0) << name;
    EXPECT_NE(dos.CopyFile(name, folder / "copy.txt"), 0) << name;
    EXPECT_NE(dos.CopyFile(folder / "disk/SUB/REAL.TXT", name), 0) << name;
  }
  EXPECT_EQ(dos.DirectoryExists("A:\\OUTDIR"), 0);
  // The outside link is no folder to change into, so the answer is 3.
  EXPECT_EQ(dos.ChangeDirectory("A:\\OUTDIR"), 3);
  EXPECT_EQ(dos.DirectoryExists("A:\\..\\.."), -1);  // that is the root itself
  std::string label(11, ' ');
  int length = 0;
  // The label file links outside, so it reads as no label, 18.
  EXPECT_EQ(dos.ReadVolumeLabel("A", label, length), 18);
  EXPECT_EQ(dos.DeleteVolumeLabel("A"), 0);  // removes the link, never its target
  EXPECT_EQ(ReadAll(secret), "secret");
  // No copy from an escaping name created a file.
  EXPECT_FALSE(fs::exists(folder / "copy.txt"));
  EXPECT_EQ(ReadAll(folder / "outside/SECRET.TXT"), "secret");
}

TEST_F(FolderDriveTest, CurrentDirectoriesPerDrive) {
  folder.MakeFolder("disk/Util/Deep");
  folder.MakeFolder("other/Data");
  dos.MapDrive('B', folder / "other");
  // A is current without any call choosing it.
  EXPECT_EQ(dos.CurrentDrive(), "A");

  std::string dir(64, ' ');
  int length = 0;
  EXPECT_EQ(dos.CurrentDirectory("A", dir, length), 0);
  // The root comes back as one backslash, length 1; the space after it shows nothing past length
  // is written.
  EXPECT_EQ(dir.substr(0, 2), "\\ ");
  EXPECT_EQ(length, 1);

  // A lower-case path is taken, and it comes back in capitals.
  EXPECT_EQ(dos.ChangeDirectory("a:\\util\\deep"), 0);
  EXPECT_EQ(dos.CurrentDirectory("", dir, length), 0);
  EXPECT_EQ(dir.substr(0, static_cast<std::size_t>(length)), "\\UTIL\\DEEP");
  // A: with a relative path starts from the drive's current directory, so .. climbs from
  // \UTIL\DEEP to \UTIL.
  EXPECT_EQ(dos.ChangeDirectory("A:.."), 0);
  EXPECT_EQ(dos.CurrentDirectory("A", dir, length), 0);
  EXPECT_EQ(dir.substr(0, static_cast<std::size_t>(length)), "\\UTIL");
  EXPECT_EQ(dos.FileExists("A:DEEP"), 0);
  // DEEP, relative to \UTIL, is a folder: FileExists gives 0 and DirectoryExists -1.
  EXPECT_EQ(dos.DirectoryExists("A:DEEP"), -1);

  // Testing B:\DATA leaves the current drive and both directories alone.
  EXPECT_EQ(dos.DirectoryExists("B:\\DATA"), -1);
  EXPECT_EQ(dos.DirectoryExists("B:\\NONE"), 0);
  EXPECT_EQ(dos.CurrentDrive(), "A");
  // A keeps \UTIL and B stays at its root, length 1.
  EXPECT_EQ(dos.CurrentDirectory("A", dir, length), 0);
  EXPECT_EQ(dir.substr(0, static_cast<std::size_t>(length)), "\\UTIL");
  EXPECT_EQ(dos.CurrentDirectory("B", dir, length), 0);
  EXPECT_EQ(length, 1);

  EXPECT_EQ(dos.ChangeDirectory("A:\\NONE"), 3);
  // An empty path gives 2, and an unknown letter gives 15 and zeroes length.
  EXPECT_EQ(dos.ChangeDirectory(""), 2);
  EXPECT_EQ(dos.ChangeDirectory("Q:\\"), 15);
  EXPECT_EQ(dos.CurrentDirectory("Q", dir, length), 15);
  EXPECT_EQ(length, 0);
  DosServices fresh;
  // An unmapped diskette letter answers 0 for its current directory, but changing into it gives
  // 21.
  EXPECT_EQ(fresh.CurrentDirectory("B", dir, length), 0);  // an empty diskette drive
  EXPECT_EQ(fresh.ChangeDirectory("B:\\"), 21);
}

TEST_F(FolderDriveTest, HostPathsResolveLikeDrives) {
  folder.Write("Home/MyCatalog.qx7", "catalog");
  folder.Write("Home/quillbox.cfg", "cfg");
  folder.MakeFolder("Restore Here");
  DosServices services;
  const std::string home = folder / "Home/";
  // Paths with no drive letter are host paths: FileExists finds the file by any case and by its
  // alias, answering -1.
  EXPECT_EQ(services.FileExists(home + "QUILLBOX.CFG"), -1);
  EXPECT_EQ(services.FileExists(home + "quillbox.cfg"), -1);
  EXPECT_EQ(services.FileExists(home + "MY~IGOFH.QX7"), -1);
  EXPECT_EQ(Search(services, home + "*.QX7", 0), (std::vector<std::string>{"MY~IGOFH.QX7/32"}));
  // ResolveHostPath turns the alias back into the host name; a name matching nothing, such as
  // &&temp.QX7, comes back unchanged.
  EXPECT_EQ(ResolveHostPath(home + "my~igofh.qx7"), home + "MyCatalog.qx7");
  EXPECT_EQ(ResolveHostPath(home + "&&temp.QX7"), home + "&&temp.QX7");
  // Backslashes act as separators, and HOME and QUILLBOX.CFG find the host's Home and
  // quillbox.cfg.
  EXPECT_EQ(ResolveHostPath(folder / "HOME\\QUILLBOX.CFG"), home + "quillbox.cfg");
  // A restore target typed in capitals, with DOS separators.
  std::string upper = folder.path();
  // The whole temporary path in capitals still resolves, folder by folder.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(services.DirectoryExists(upper + "\\RE~T2T7E"), -1);
  EXPECT_EQ(services.DirectoryExists(folder / "Restore Here"), -1);
  EXPECT_EQ(services.DirectoryExists(folder / "Nowhere"), 0);
  // The copy lands in the folder the alias names.
  EXPECT_EQ(services.CopyFile(home + "QUILLBOX.CFG", upper + "\\RE~T2T7E\\SAVED.CFG"), 0);
  EXPECT_EQ(ReadAll(folder / "Restore Here/SAVED.CFG"), "cfg");
  // The program's own files: of two that differ in case only, the first is
  // the one the name opens.
  folder.Write("Home/Empty.qx7", "first");
  folder.Write("Home/empty.qx7", "second");
  EXPECT_EQ(services.FileExists(home + "EMPTY.QX7"), -1);
  // Of Empty.qx7 and empty.qx7, capital E sorts first, so that file is chosen.
  EXPECT_EQ(ResolveHostPath(home + "EMPTY.QX7"), home + "Empty.qx7");
}

// A second name for the same fixture, grouping the copy tests.
class CopyFileTest : public FolderDriveTest {};

TEST_F(CopyFileTest, TwoFullBlocksKeepTheTimeStamp) {
  std::string bytes;
  for (int i = 0; i < 2048; ++i) bytes += static_cast<char>(i % 251);
  const std::string source = folder.Write("disk/DATA.BIN", bytes);
  // Access time, then modification time; the copy must keep the second to the nanosecond.
  const struct timespec stamp[2] = {{1000000000, 0}, {715000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), stamp, 0), 0);
  folder.MakeFolder("restore");

  // A host destination written with a backslash, into the restore folder.
  EXPECT_EQ(dos.CopyFile("A:\\data.bin", folder / "restore\\DATA.BIN"), 0);
  const std::string copy = folder / "restore/DATA.BIN";
  EXPECT_EQ(ReadAll(copy), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 715000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  // One entry only, so the copy left no other file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "restore"), fs::directory_iterator()), 1);

  // Onto a drive, replacing an older file of another case.
  folder.Write("disk/old.bin", "old");
  // The copy replaces old.bin under its own case instead of adding OLD.BIN beside it.
  EXPECT_EQ(dos.CopyFile(copy, "A:\\OLD.BIN"), 0);
  EXPECT_EQ(ReadAll(disk + "/old.bin"), bytes);
  EXPECT_FALSE(fs::exists(disk + "/OLD.BIN"));
}

TEST_F(CopyFileTest, Results) {
  folder.Write("disk/FILE.TXT", "file");
  folder.MakeFolder("disk/UTIL");
  folder.MakeFolder("restore");
  struct Case {
    std::string source, destination;
    int code;
    bool writeFailed;  // the destination failed, not the source
  };
  // Source faults give 2, 3, 5 or 21 with writeFailure clear; a destination that is empty, has no
  // folder, names a folder or cannot be created gives 2 with writeFailure set.
  const Case cases[] = {
      {"", folder / "restore/X", 2, false},
      {"A:\\FILE.TXT", "", 2, true},
      {"A:\\NONE.TXT", folder / "restore/X", 2, false},
      {"A:\\NONE\\FILE.TXT", folder / "restore/X", 3, false},
      {"A:\\UTIL", folder / "restore/X", 5, false},
      {"B:\\FILE.TXT", folder / "restore/X", 21, false},
      {"A:\\FILE.TXT", folder / "missing/folder/X", 2, true},
      {"A:\\FILE.TXT", folder / "restore", 2, true},        // a folder of that name
      {"A:\\FILE.TXT", "A:\\NOT VALID NAME.TXT", 2, true},  // DOS cannot create it
  };
  for (const Case& c : cases) {
    // Starts at the opposite of the expected outcome, so the check passes only if CopyFile sets
    // writeFailure on every call.
    int writeFailure = c.writeFailed ? dos::kOk : dos::kGeneralFailure;
    EXPECT_EQ(dos.CopyFile(c.source, c.destination, &writeFailure), c.code)
        << c.source << " " << c.destination;
    EXPECT_EQ(writeFailure != dos::kOk, c.writeFailed) << c.source << " " << c.destination;
  }
  EXPECT_TRUE(fs::is_empty(folder / "restore"));
  // Failed copies made no folder along the missing path.
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(CopyFileTest, FailedCopyLeavesTheOlderFile) {
  folder.Write("disk/BIG.BIN", std::string(8192, 'n'));
  const std::string target = folder.Write("restore/BIG.BIN", "older contents");
  // Writes past 4096 bytes fail with EFBIG (the services ignore SIGXFSZ).
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // With a 4096-byte file size limit, the 8192-byte copy fails partway.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int rc = dos.CopyFile("A:\\BIG.BIN", folder / "restore/BIG.BIN");
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(rc, 2);
  // The older file survives whole, and the single entry shows nothing partial was left.
  EXPECT_EQ(ReadAll(target), "older contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "restore"), fs::directory_iterator()), 1);
  // With the limit restored, the same copy succeeds.
  EXPECT_EQ(dos.CopyFile("A:\\BIG.BIN", folder / "restore/BIG.BIN"), 0);
  EXPECT_EQ(ReadAll(target), std::string(8192, 'n'));
}

TEST_F(FolderDriveTest, DeleteAndCreateEmptyFiles) {
  folder.Write("disk/readme.txt", "r");
  folder.Write("disk/SUB/INNER.TXT", "i");
  const std::string locked = folder.Write("disk/LOCKED.TXT", "l");
  ::chmod(locked.c_str(), 0444);
  struct Case {
    std::string name;
    int code;
  };
  // A missing name gives 2, a folder or read-only file 5, a missing folder 3 and an unmapped C 15;
  // the second delete of README.TXT finds it gone, and a lower-case path finds SUB\INNER.TXT.
  const Case deletes[] = {
      {"", 2},
      {"A:\\README.TXT", 0},
      {"A:\\README.TXT", 2},
      {"A:\\SUB", 5},
      {"A:\\LOCKED.TXT", 5},
      {"A:\\NONE\\X.TXT", 3},
      {"A:\\sub\\inner.txt", 0},
      {"C:\\X.TXT", 15},
  };
  for (const Case& c : deletes) EXPECT_EQ(dos.DeleteFile(c.name), c.code) << c.name;
  EXPECT_FALSE(fs::exists(disk + "/readme.txt"));
  EXPECT_TRUE(fs::exists(locked));

  // A taken name in any case and a read-only file give 5; a name DOS cannot hold gives 3, as a
  // missing folder does.
  const Case creates[] = {
      {"A:\\QB$TEST.$$$", 0}, {"A:\\qb$test.$$$", 5},  // taken
      {"A:\\LOCKED.TXT", 5},  {"A:\\TOO LONG NAME.TXT", 3}, {"A:\\NONE\\X.TXT", 3}, {"", 2},
  };
  for (const Case& c : creates) EXPECT_EQ(dos.CreateEmptyFile(c.name), c.code) << c.name;
  // The created file is empty.
  EXPECT_EQ(fs::file_size(disk + "/QB$TEST.$$$"), 0u);
  EXPECT_EQ(ReadAll(locked), "l");
  EXPECT_EQ(dos.DeleteFile("A:\\QB$TEST.$$$"), 0);
}

TEST_F(FolderDriveTest, FreeSpaceFitsOrIsUnknown) {
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(disk.c_str(), &vfs), 0);
  const std::uint64_t bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  // Free bytes are the blocks available to users times the fragment size, and above 0x7FFFFFFF the
  // answer is -1: 3 GB free gives -1, while 104857600 bytes comes back as it is.
  const std::int32_t expected = bytes > 0x7FFFFFFFu ? -1 : static_cast<std::int32_t>(bytes);
  EXPECT_EQ(dos.DriveFreeSpace("A"), expected);
  EXPECT_EQ(dos.DriveFreeSpace(""), expected);  // A is the current drive
  // Unmapped B and the invalid letter both give -1.
  EXPECT_EQ(dos.DriveFreeSpace("B"), -1);
  EXPECT_EQ(dos.DriveFreeSpace("?"), -1);
}

}  // namespace
}  // namespace qb
