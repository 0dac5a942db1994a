// The Logiqx DAT reader on expat: a stream of elements checked against the
// limits as they come, kept only where a DAT puts what is read of it. Each
// piece is scanned for overlong tokens before expat sees it.
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "collection/dat_file.h"
#include "collection/hex_text.h"
#include "collection/xml_token_bound.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/shown_path.h"

namespace qb {

namespace {

constexpr std::size_t kReadPiece = 64 * 1024;
// Sizes beyond this are no diskette's nor any file's on one.
constexpr std::int64_t kLargestRomSize = std::int64_t{1} << 48;
// How much of an unexpected element name a reason quotes.
constexpr std::size_t kQuotedName = 40;

struct ParserFree {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// Where the parser is: what the open elements are, as far as a DAT cares.
enum class Place { kOther, kDatafile, kHeader, kText, kGame, kRom };

std::string Quoted(std::string_view name) {
  return "<" + ShownText(name.substr(0, kQuotedName)) + ">";
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// What the DAT files read so far in a run hold, against the limits that
// hold for them together.
struct RunTally {
  std::size_t files = 0;
  std::size_t games = 0;
  std::size_t roms = 0;
  std::size_t textBytes = 0;
};

class DatParser {
 public:
  DatParser(const DatLimits& limits, RunTally& run)
      : limits_(limits), run_(run), firstOfRun_(run.files == 0), tokens_(limits.longestToken) {}

  // The parser, its handlers set; an empty error when it could not be made.
  Status Start() {
    parser_.reset(XML_ParserCreate(nullptr));
    if (!parser_) return Fail(kDatUnreadable, "no memory for the XML parser");
    XML_Parser p = parser_.get();
    XML_SetUserData(p, this);
    // No parameter entities, so no external DTD is ever read; there is no
    // handler for external entities either, so nothing is ever fetched.
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetStartDoctypeDeclHandler(p, &DatParser::OnDoctype);
    XML_SetEntityDeclHandler(p, &DatParser::OnEntityDecl);
    XML_SetSkippedEntityHandler(p, &DatParser::OnSkippedEntity);
    XML_SetElementHandler(p, &DatParser::OnStart, &DatParser::OnEnd);
    XML_SetCharacterDataHandler(p, &DatParser::OnText);
    return Ok();
  }

  // Room in the parser's buffer for the next piece; null when there is no
  // memory for it.
  char* Buffer() {
    return static_cast<char*>(XML_GetBuffer(parser(), static_cast<int>(kReadPiece)));
  }

  // The next count bytes, put in the Buffer(); count 0 ends the file. A
  // token too long is refused before expat sees it, and a fault of the
  // bytes before it (the earlier one) before that.
  Status Parse(const char* buffer, std::size_t count) {
    if (std::optional<XmlTokenBound::Overlong> overlong = tokens_.Scan({buffer, count})) {
      QB_TRY(Check(XML_ParseBuffer(parser(), static_cast<int>(overlong->at), XML_FALSE)));
      return Fail(kDatRefused, "line " + std::to_string(overlong->line) + ": " +
                                   std::string(overlong->what) + " is longer than " +
                                   std::to_string(limits_.longestToken) + " bytes");
    }
    return Check(
        XML_ParseBuffer(parser(), static_cast<int>(count), count == 0 ? XML_TRUE : XML_FALSE));
  }

  Result<DatFile> Finish() {
    if (!sawRoot_) return Fail(kDatRefused, "it holds no element");
    ++run_.files;
    return std::move(dat_);
  }

 private:
  static DatParser& Of(void* data) { return *static_cast<DatParser*>(data); }

  XML_Parser parser() const { return parser_.get(); }

  // After XML_ParseBuffer gave status.
  Status Check(XML_Status status) {
    if (status != XML_STATUS_ERROR) return Ok();
    if (!refusal_.empty()) return Fail(kDatRefused, refusal_);
    const XML_Error code = XML_GetErrorCode(parser());
    if (code == XML_ERROR_NO_MEMORY) return Fail(kDatUnreadable, "no memory for the DAT file");
    return Fail(kDatRefused,
                Where() + "it is not well-formed XML (" + std::string(XML_ErrorString(code)) + ")");
  }

  std::string Where() const {
    return "line " + std::to_string(XML_GetCurrentLineNumber(parser_.get())) + ": ";
  }

  void Refuse(const std::string& reason) {
    if (refusal_.empty()) refusal_ = Where() + reason;
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  // Who is past a limit of the run: this file alone, or it and the files
  // before it; verb in the singular and the plural.
  std::string Who(std::string_view one, std::string_view many) const {
    return firstOfRun_ ? "it " + std::string(one)
                       : "it and the DAT files before it " + std::string(many);
  }

  // Text kept: names and descriptions, counted against the run's limit;
  // false (refused) past it.
  bool Keep(std::size_t bytes) {
    run_.textBytes += bytes;
    if (run_.textBytes <= limits_.mostTextBytes) return true;
    Refuse(Who("holds", "hold") + " more than " + std::to_string(limits_.mostTextBytes) +
           " bytes of names and descriptions");
    return false;
  }

  // A text about to be read again in place of what it held.
  void Forget(std::string& text) {
    run_.textBytes -= text.size();
    text.clear();
  }

  static void XMLCALL OnDoctype(void* data, const XML_Char* /*name*/, const XML_Char* /*sysid*/,
                                const XML_Char* /*pubid*/, int hasInternalSubset) {
    // The usual DOCTYPE names the Logiqx DTD by its address, which is never
    // read; a DTD inside the file could declare entities and defaults.
    if (hasInternalSubset != 0) Of(data).Refuse("it declares a document type of its own");
  }

  static void XMLCALL OnEntityDecl(void* data, const XML_Char* /*name*/, int /*parameter*/,
                                   const XML_Char* /*value*/, int /*length*/,
                                   const XML_Char* /*base*/, const XML_Char* /*systemId*/,
                                   const XML_Char* /*publicId*/, const XML_Char* /*notation*/) {
    Of(data).Refuse("it declares an entity");
  }

  static void XMLCALL OnSkippedEntity(void* data, const XML_Char* name, int /*parameter*/) {
    Of(data).Refuse("it uses an entity it does not declare (&" +
                    ShownText(std::string_view(name).substr(0, kQuotedName)) + ";)");
  }

  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    Of(data).Start(name, attributes);
  }
  static void XMLCALL OnEnd(void* data, const XML_Char* /*name*/) { Of(data).End(); }
  static void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    Of(data).Text(std::string_view(text, static_cast<std::size_t>(length)));
  }

  void Start(std::string_view name, const XML_Char** attributes) {
    if (places_.size() >= static_cast<std::size_t>(limits_.deepest))
      return Refuse("its elements nest deeper than " + std::to_string(limits_.deepest) + " levels");
    if (!Named(name)) return;
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
      if (!Named(a[0])) return;
    }
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
      if (std::strlen(a[1]) > limits_.longestText)
        return Refuse("an attribute is longer than " + std::to_string(limits_.longestText) +
                      " bytes");
    }
    const Place parent = places_.empty() ? Place::kOther : places_.back();
    Place place = Place::kOther;
    if (places_.empty()) {
      if (name != "datafile") return Refuse("it is no DAT file: its root is " + Quoted(name));
      sawRoot_ = true;
      place = Place::kDatafile;
    } else if (parent == Place::kDatafile && name == "header") {
      place = Place::kHeader;
    } else if (parent == Place::kDatafile && (name == "game" || name == "machine")) {
      place = StartGame(attributes);
    } else if (parent == Place::kHeader) {
      place = StartHeaderField(name);
    } else if (parent == Place::kGame && name == "description") {
      text_ = &dat_.games.back().description;
      Forget(*text_);
      place = Place::kText;
    } else if (parent == Place::kGame && name == "rom") {
      place = StartRom(attributes);
    }
    places_.push_back(place);
  }

  void End() {
    if (places_.empty()) return;
    // Only the text element's own end closes its text: an element inside it
    // (whose text is passed over) leaves it open.
    if (places_.back() == Place::kText && text_ != nullptr) {
      *text_ = ShownText(Trimmed(*text_));
      Keep(text_->size());
      text_ = nullptr;
    }
    // A game is kept for the whole run: without the room its roms grew into.
    if (places_.back() == Place::kGame) dat_.games.back().roms.shrink_to_fit();
    places_.pop_back();
  }

  void Text(std::string_view text) {
    if (text_ == nullptr || places_.empty() || places_.back() != Place::kText) return;
    if (text_->size() + text.size() > limits_.longestText)
      return Refuse("a text is longer than " + std::to_string(limits_.longestText) + " bytes");
    text_->append(text);
  }

  // An element's or attribute's name: expat keeps each different one for
  // as long as it reads the file, so they are bounded together; false
  // (refused) past the bound.
  bool Named(std::string_view name) {
    if (!names_.insert(std::string(name)).second) return true;
    nameBytes_ += name.size();
    if (nameBytes_ <= limits_.mostNameBytes) return true;
    Refuse("it uses more than " + std::to_string(limits_.mostNameBytes) +
           " bytes of different element and attribute names");
    return false;
  }

  static const XML_Char* Attribute(const XML_Char** attributes, std::string_view name) {
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
      if (name == a[0]) return a[1];
    }
    return nullptr;
  }

  Place StartHeaderField(std::string_view name) {
    DatHeader& h = dat_.header;
    const std::pair<std::string_view, std::string*> fields[] = {
        {"name", &h.name},         {"description", &h.description},
        {"category", &h.category}, {"version", &h.version},
        {"date", &h.date},         {"author", &h.author},
        {"homepage", &h.homepage}, {"url", &h.url},
        {"comment", &h.comment},
    };
    for (const auto& [field, target] : fields) {
      if (name == field) {
        text_ = target;
        Forget(*text_);
        return Place::kText;
      }
    }
    return Place::kOther;
  }

  Place StartGame(const XML_Char** attributes) {
    const XML_Char* name = Attribute(attributes, "name");
    if (name == nullptr || *name == '\0') {
      Refuse("a game has no name");
      return Place::kOther;
    }
    if (run_.games >= limits_.mostRoms) {
      Refuse(Who("lists", "list") + " more than " + std::to_string(limits_.mostRoms) + " games");
      return Place::kOther;
    }
    std::string shown = ShownText(name);
    if (!Keep(shown.size())) return Place::kOther;
    dat_.games.push_back({std::move(shown), {}, {}});
    ++run_.games;
    return Place::kGame;
  }

  Place StartRom(const XML_Char** attributes) {
    if (run_.roms >= limits_.mostRoms) {
      Refuse(Who("lists", "list") + " more than " + std::to_string(limits_.mostRoms) + " roms");
      return Place::kOther;
    }
    DatRom rom;
    const XML_Char* name = Attribute(attributes, "name");
    if (name == nullptr || *name == '\0') {
      Refuse("a rom has no name");
      return Place::kOther;
    }
    rom.name = ShownText(name);
    if (!Keep(rom.name.size())) return Place::kOther;
    if (const XML_Char* size = Attribute(attributes, "size"); size != nullptr && *size != '\0') {
      rom.size = ParseDecimal(size, kLargestRomSize);
      if (!rom.size) {
        Refuse("a rom's size is not a number of bytes");
        return Place::kOther;
      }
    }
    struct Digest {
      const char* attribute;
      std::size_t digits;
      std::string* out;
    };
    std::string crc;
    const Digest digests[] = {
        {"crc", 8, &crc}, {"md5", 32, &rom.hashes.md5}, {"sha1", 40, &rom.hashes.sha1}};
    for (const Digest& d : digests) {
      const XML_Char* value = Attribute(attributes, d.attribute);
      if (value == nullptr || *value == '\0') continue;
      std::optional<std::string> hex = LowercaseHex(value, d.digits);
      if (!hex) {
        Refuse("a rom's " + std::string(d.attribute) + " is not " + std::to_string(d.digits) +
               " hex digits");
        return Place::kOther;
      }
      *d.out = std::move(*hex);
    }
    if (!crc.empty()) rom.hashes.crc32 = Crc32OfText(crc);
    dat_.games.back().roms.push_back(std::move(rom));
    ++run_.roms;
    return Place::kRom;
  }

  DatLimits limits_;
  RunTally& run_;
  bool firstOfRun_;
  XmlTokenBound tokens_;
  std::unique_ptr<XML_ParserStruct, ParserFree> parser_;
  std::vector<Place> places_;
  std::string* text_ = nullptr;  // where the open element's text goes
  bool sawRoot_ = false;
  std::string refusal_;
  std::unordered_set<std::string> names_;  // of elements and attributes, each once
  std::size_t nameBytes_ = 0;
  DatFile dat_;
};

Error ReadFailure(const std::string& path, int err) {
  return Fail(kDatUnreadable, "Unable to read the DAT file " + ShownHostPath(path) + " (" +
                                  std::strerror(err) + ").");
}

std::string TooLarge(const DatLimits& limits) {
  return "it is larger than " + std::to_string(limits.largestFile) + " bytes";
}

// One DAT file of a run.
Result<DatFile> ReadOne(const std::string& path, const DatLimits& limits, RunTally& run) {
  const auto refused = [&](const Error& e) {
    if (e.code != kDatRefused)
      return Fail(e.code,
                  "Unable to read the DAT file " + ShownHostPath(path) + " (" + e.message + ").");
    return Fail(kDatRefused,
                "The DAT file " + ShownHostPath(path) + " is refused: " + e.message + ".");
  };
  File file;
  if (const int err = file.Open(path, File::Mode::kRead); err != 0) return ReadFailure(path, err);
  std::int64_t size = 0;
  if (const int err = file.Size(size); err != 0) return ReadFailure(path, err);
  if (size > limits.largestFile) return refused(Fail(kDatRefused, TooLarge(limits)));
  DatParser parser(limits, run);
  if (Status s = parser.Start(); !s.ok()) return refused(s.error());
  for (std::int64_t offset = 0;;) {
    char* buffer = parser.Buffer();
    if (buffer == nullptr) return refused(Fail(kDatUnreadable, "no memory for the DAT file"));
    std::size_t count = 0;
    if (const int err = file.ReadSomeAt(offset, buffer, kReadPiece, count); err != 0)
      return ReadFailure(path, err);
    offset += static_cast<std::int64_t>(count);
    // The file may have grown since its size was taken.
    if (offset > limits.largestFile) return refused(Fail(kDatRefused, TooLarge(limits)));
    if (Status s = parser.Parse(buffer, count); !s.ok()) return refused(s.error());
    if (count == 0) break;
  }
  Result<DatFile> dat = parser.Finish();
  if (!dat.ok()) return refused(dat.error());
  return dat;
}

}  // namespace

Result<DatFile> ParseDat(std::string_view bytes, const DatLimits& limits) {
  if (static_cast<std::int64_t>(bytes.size()) > limits.largestFile)
    return Fail(kDatRefused, TooLarge(limits));
  RunTally run;
  DatParser parser(limits, run);
  QB_TRY(parser.Start());
  // In pieces, as a file is read.
  std::size_t at = 0;
  for (;;) {
    char* buffer = parser.Buffer();
    if (buffer == nullptr) return Fail(kDatUnreadable, "no memory for the DAT file");
    const std::size_t piece = std::min(kReadPiece, bytes.size() - at);
    std::memcpy(buffer, bytes.data() + at, piece);
    QB_TRY(parser.Parse(buffer, piece));
    if (piece == 0) break;
    at += piece;
  }
  return parser.Finish();
}

Result<DatFile> ReadDatFile(const std::string& path, const DatLimits& limits) {
  RunTally run;
  return ReadOne(path, limits, run);
}

Result<std::vector<DatFile>> ReadDatFiles(const std::vector<std::string>& paths,
                                          const DatLimits& limits) {
  RunTally run;
  std::vector<DatFile> dats;
  dats.reserve(paths.size());
  for (const std::string& path : paths) {
    Result<DatFile> dat = ReadOne(path, limits, run);
    if (!dat.ok()) return dat.TakeError();
    dats.push_back(std::move(dat).value());
  }
  return dats;
}

}  // namespace qb
