// Images whose host paths hold a newline, an escape sequence, a byte that is
// no UTF-8, or that begin as a quoted name does: every message and every
// document of the real program writes such a path in the one quoted form
// (as ls quotes names for the shell), which bash reads back as the path's
// very bytes; JSON and XML stay valid, and no line is forged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "collection/dfxml_schema.h"
#include "shell/shell_test_support.h"
#include "support/image_tools.h"

namespace qb::shelltest {
namespace {

using fattest::Quote;
using test::ToolOutput;

// A catalogued image: the file's name, and how a path and a name are shown.
struct NamedImage {
  std::string label;
  std::string file;       // its name in the temporary folder
  std::string shownPath;  // the whole path as every output writes it
  std::string shownFile;  // its name alone, as the DAT's rom names it
};

// Bytes no message may hold: control codes but for the line's own TAB and
// line end (and CR, which the CSV ends its rows with).
std::string ControlBytesIn(const std::string& text) {
  std::string found;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && c != '\n' && c != '\t' && c != '\r') || b == 0x7F)
      found += std::to_string(b) + " ";
  }
  return found;
}

// What python3 prints of the document at path; script reads sys.argv[1].
std::vector<std::string> PythonLines(const std::string& script, const std::string& path) {
  return Lines(ToolOutput("python3 -c " + Quote(script) + " " + Quote(path)));
}

class ShellPathsTest : public ShellTest {
 protected:
  void SetUp() override {
    const std::string t = temp.path();
    images = {
        {"NEWLINE", "new\nline.img", "'" + t + "/new'$'\\n''line.img'", "'new'$'\\n''line.img'"},
        {"ESCAPE", "\x1b[2J\x1b[31mred\x07.img",
         "'" + t + "/'$'\\033''[2J'$'\\033''[31mred'$'\\a''.img'",
         "$'\\033''[2J'$'\\033''[31mred'$'\\a''.img'"},
        {"BYTEFF", "caf\xff.img", "'" + t + "/caf'$'\\377''.img'", "'caf'$'\\377''.img'"},
        // A valid name: the path begins with "/" and is as it is; the name
        // alone begins as a quoted one would, so it is quoted.
        {"QUOTED", "'quoted.img", t + "/'quoted.img", "\\''quoted.img'"},
        {"PLAIN", "caf\xc3\xa9 plain.img", t + "/caf\xc3\xa9 plain.img", "caf\xc3\xa9 plain.img"},
    };
    std::vector<std::string> args = {"add", "--quiet"};
    for (const NamedImage& image : images) {
      args.push_back(MakeImage(image.file, image.label, {{"A.TXT", image.label}}));
      // A quoted form is what bash reads back as the very bytes.
      for (const auto& [shown, bytes] : {std::pair{image.shownPath, temp / image.file},
                                         std::pair{image.shownFile, image.file}}) {
        if (shown == bytes) continue;
        std::string back;
        ASSERT_EQ(fattest::Sh("bash -c " + Quote("printf %s " + shown), &back), 0) << shown;
        EXPECT_EQ(back, bytes) << shown;
      }
    }
    const testing::RunResult added = Quill(args);
    ASSERT_EQ(added.status, 0) << added.errors;
    ASSERT_EQ(added.errors, "");
  }

  std::vector<std::string> ShownPaths() const {
    std::vector<std::string> paths;
    for (const NamedImage& image : images) paths.push_back(image.shownPath);
    return paths;
  }

  // The document an export writes to a file of its own.
  std::string Export(const std::vector<std::string>& options, const std::string& file) const {
    std::vector<std::string> args = {"export", "--output", temp / file};
    args.insert(args.end(), options.begin(), options.end());
    const testing::RunResult run = Quill(args);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ControlBytesIn(run.errors), "");
    return temp / file;
  }

  // "" when python3 reads the file as UTF-8 and, for JSON, parses it.
  static std::string Unreadable(const std::string& path, bool json) {
    std::string out;
    const std::string check = json ? "python3 -m json.tool " + Quote(path) + " >/dev/null 2>&1"
                                   : "python3 -c " +
                                         Quote(
                                             "import sys; open(sys.argv[1], 'rb').read()"
                                             ".decode('utf-8')") +
                                         " " + Quote(path) + " 2>&1";
    return fattest::Sh(check, &out) == 0 ? std::string() : "not valid: " + path + " " + out;
  }

  std::vector<NamedImage> images;
};

TEST_F(ShellPathsTest, InfoAndEveryExportWriteTheOneQuotedForm) {
  for (const NamedImage& image : images) {
    SCOPED_TRACE(image.label);
    const testing::RunResult text = Quill({"info", image.label});
    ASSERT_EQ(text.status, 0) << text.errors;
    EXPECT_EQ(ControlBytesIn(text.output), "");
    const std::vector<std::string> lines = Lines(text.output);
    ASSERT_GE(lines.size(), 3u) << text.output;
    EXPECT_EQ(lines[2], "source\t" + image.shownPath + " (raw)");

    const testing::RunResult json = Quill({"info", "--json", image.label});
    ASSERT_EQ(json.status, 0) << json.errors;
    const std::string document = temp.Write("info.json", json.output);
    EXPECT_EQ(Unreadable(document, true), "");
    EXPECT_EQ(JsonLines(json.output, "[d['source']]", {"path"}),
              std::vector<std::string>{image.shownPath});
  }

  const std::string json = Export({"--format", "json", "--full"}, "full.json");
  EXPECT_EQ(Unreadable(json, true), "");
  EXPECT_EQ(JsonLines(ReadWhole(json), "[x['source'] for x in d]", {"path"}), ShownPaths());
  for (const std::string format : {"csv", "html"}) {
    const std::string document = Export({"--format", format, "--full"}, "full." + format);
    EXPECT_EQ(Unreadable(document, false), "");
    EXPECT_EQ(ControlBytesIn(ReadWhole(document)), "") << format;
  }

  // The DAT names each image by its file's name, which match reads back.
  const std::string dat = Export({"--format", "dat"}, "collection.dat");
  EXPECT_EQ(fattest::Sh("xmllint --noout " + Quote(dat)), 0);
  std::vector<std::string> roms;
  for (const NamedImage& image : images) roms.push_back(image.label + "\t" + image.shownFile);
  EXPECT_EQ(PythonLines("import sys, xml.etree.ElementTree as t\n"
                        "for g in t.parse(sys.argv[1]).iter('game'):\n"
                        "  print(g.get('name') + '\\t' + g.find('rom').get('name'))\n",
                        dat),
            roms);
  const testing::RunResult matched = Quill({"match", dat});
  EXPECT_EQ(matched.status, 0) << matched.errors;
  EXPECT_EQ(ControlBytesIn(matched.output), "");
  EXPECT_EQ(Lines(matched.output).size(), images.size()) << matched.output;

  const std::string dfxml = Export({"--format", "dfxml"}, "collection.xml");
  EXPECT_EQ(test::DfxmlSchemaProblems(dfxml), "");
  // Once as the image's file name, once as the diskette's source.
  std::vector<std::string> sources = ShownPaths();
  const std::vector<std::string> again = ShownPaths();
  sources.insert(sources.end(), again.begin(), again.end());
  EXPECT_EQ(PythonLines("import sys, xml.etree.ElementTree as t\n"
                        "root = t.parse(sys.argv[1]).getroot()\n"
                        "for e in root.iter():\n"
                        "  if e.tag.split('}')[-1] == 'image_filename': print(e.text)\n"
                        "for e in root.iter():\n"
                        "  if e.tag.split('}')[-1] == 'diskette': print(e.get('source'))\n",
                        dfxml),
            sources);
}

TEST_F(ShellPathsTest, VerifyAndIndexForgeNoLine) {
  // Every image gone but one, whose path holds another diskette now.
  for (const NamedImage& image : images) std::filesystem::remove(temp / image.file);
  std::filesystem::rename(MakeImage("stranger.img", "STRANGER", {{"A.TXT", "NEWLINE"}}),
                          temp / images[0].file);

  const testing::RunResult verify = Quill({"verify"});
  EXPECT_EQ(verify.status, 1);
  std::string expected =
      "NEWLINE\tmissing\tthe diskette at " + images[0].shownPath + " is STRANGER\n";
  for (std::size_t k = 1; k < images.size(); ++k)
    expected += images[k].label + "\tmissing\t" + images[k].shownPath + "\n";
  EXPECT_EQ(verify.output, expected);
  EXPECT_EQ(verify.errors, "0 unchanged, 0 changed, 5 missing, 0 unreadable, 0 not hashed\n");

  const testing::RunResult all = Quill({"index"});
  EXPECT_EQ(all.status, 1);
  EXPECT_EQ(all.output, "0 indexed, 5 not current\n");
  EXPECT_EQ(ControlBytesIn(all.errors), "");
  EXPECT_EQ(Lines(all.errors).size(), images.size()) << all.errors;
  const testing::RunResult index = Quill({"index", "NEWLINE", "BYTEFF"});
  EXPECT_EQ(index.errors, "NEWLINE: the diskette at " + images[0].shownPath +
                              " is STRANGER\nBYTEFF: " + images[2].shownPath +
                              ": No such file or directory\n");
}

// The line add prints for a disk named after its file, and the DAT file
// match cannot read.
TEST_F(ShellTest, AddAndMatchShowHostPathsQuoted) {
  const std::string folder = temp.MakeFolder("new\nline");
  const std::string shown = "'" + temp.path() + "/new'$'\\n''line";
  std::vector<std::string> args = {"add", "--label-from-name", "--quiet"};
  std::string summary;
  for (const std::string n : {"1", "2"}) {
    args.push_back(MakeImage("new\nline/IMAGE-NUMBER-00" + n + ".img", "", {}, true));
    summary += shown + "/IMAGE-NUMBER-00" + n + ".img': disk IMAGE-NU00" + n + " (IMAGE-NUMBER-00" +
               n + " shortened to its first 8 and last 3 characters)\n";
  }
  const testing::RunResult added = Quill(args);
  EXPECT_EQ(added.status, 0) << added.errors;
  EXPECT_EQ(added.output, summary + "2 added, 0 updated, 0 skipped\n");

  const testing::RunResult matched = Quill({"match", folder + "/\x1b[2Jno.dat"});
  EXPECT_EQ(matched.status, 2);
  EXPECT_EQ(matched.errors, "quillbox match: Unable to read the DAT file " + shown +
                                "/'$'\\033''[2Jno.dat' (No such file or directory).\n");
}

}  // namespace
}  // namespace qb::shelltest
