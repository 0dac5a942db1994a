// The Logiqx DAT reader on expat: a stream of elements checked against the
// limits as they come, kept only where a DAT puts what is read of it.
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "collection/dat_file.h"
#include "collection/hex_text.h"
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

class DatParser {
 public:
  explicit DatParser(const DatLimits& limits) : limits_(limits) {}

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

  XML_Parser parser() const { return parser_.get(); }

  // After XML_Parse or XML_ParseBuffer gave status.
  Status Check(XML_Status status) {
    if (status != XML_STATUS_ERROR) return Ok();
    if (!refusal_.empty()) return Fail(kDatRefused, refusal_);
    const XML_Error code = XML_GetErrorCode(parser());
    if (code == XML_ERROR_NO_MEMORY) return Fail(kDatUnreadable, "no memory for the DAT file");
    return Fail(kDatRefused,
                Where() + "it is not well-formed XML (" + std::string(XML_ErrorString(code)) + ")");
  }

  Result<DatFile> Finish() {
    if (!sawRoot_) return Fail(kDatRefused, "it holds no element");
    return std::move(dat_);
  }

 private:
  static DatParser& Of(void* data) { return *static_cast<DatParser*>(data); }

  std::string Where() const {
    return "line " + std::to_string(XML_GetCurrentLineNumber(parser_.get())) + ": ";
  }

  void Refuse(const std::string& reason) {
    if (refusal_.empty()) refusal_ = Where() + reason;
    XML_StopParser(parser_.get(), XML_FALSE);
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
      text_->clear();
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
      text_ = nullptr;
    }
    places_.pop_back();
  }

  void Text(std::string_view text) {
    if (text_ == nullptr || places_.empty() || places_.back() != Place::kText) return;
    if (text_->size() + text.size() > limits_.longestText)
      return Refuse("a text is longer than " + std::to_string(limits_.longestText) + " bytes");
    text_->append(text);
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
        text_->clear();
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
    if (dat_.games.size() >= limits_.mostRoms) {
      Refuse("it lists more than " + std::to_string(limits_.mostRoms) + " games");
      return Place::kOther;
    }
    dat_.games.push_back({ShownText(name), {}, {}});
    return Place::kGame;
  }

  Place StartRom(const XML_Char** attributes) {
    if (roms_ >= limits_.mostRoms) {
      Refuse("it lists more than " + std::to_string(limits_.mostRoms) + " roms");
      return Place::kOther;
    }
    DatRom rom;
    const XML_Char* name = Attribute(attributes, "name");
    if (name == nullptr || *name == '\0') {
      Refuse("a rom has no name");
      return Place::kOther;
    }
    rom.name = ShownText(name);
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
    ++roms_;
    return Place::kRom;
  }

  DatLimits limits_;
  std::unique_ptr<XML_ParserStruct, ParserFree> parser_;
  std::vector<Place> places_;
  std::string* text_ = nullptr;  // where the open element's text goes
  std::size_t roms_ = 0;
  bool sawRoot_ = false;
  std::string refusal_;
  DatFile dat_;
};

Error ReadFailure(const std::string& path, int err) {
  return Fail(kDatUnreadable, "Unable to read the DAT file " + ShownHostPath(path) + " (" +
                                  std::strerror(err) + ").");
}

}  // namespace

Result<DatFile> ParseDat(std::string_view bytes, const DatLimits& limits) {
  if (static_cast<std::int64_t>(bytes.size()) > limits.largestFile)
    return Fail(kDatRefused, "it is larger than " + std::to_string(limits.largestFile) + " bytes");
  DatParser parser(limits);
  QB_TRY(parser.Start());
  // In pieces, as a file is read: expat takes an int's length at a time.
  std::size_t at = 0;
  do {
    const std::size_t piece = std::min(kReadPiece, bytes.size() - at);
    const bool last = at + piece == bytes.size();
    QB_TRY(parser.Check(XML_Parse(parser.parser(), bytes.data() + at, static_cast<int>(piece),
                                  last ? XML_TRUE : XML_FALSE)));
    at += piece;
  } while (at < bytes.size());
  return parser.Finish();
}

Result<DatFile> ReadDatFile(const std::string& path, const DatLimits& limits) {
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
  if (size > limits.largestFile) {
    return refused(
        Fail(kDatRefused, "it is larger than " + std::to_string(limits.largestFile) + " bytes"));
  }
  DatParser parser(limits);
  if (Status s = parser.Start(); !s.ok()) return refused(s.error());
  for (std::int64_t offset = 0;;) {
    void* buffer = XML_GetBuffer(parser.parser(), static_cast<int>(kReadPiece));
    if (buffer == nullptr) return refused(Fail(kDatUnreadable, "no memory for the DAT file"));
    std::size_t count = 0;
    if (const int err = file.ReadSomeAt(offset, buffer, kReadPiece, count); err != 0)
      return ReadFailure(path, err);
    offset += static_cast<std::int64_t>(count);
    // The file may have grown since its size was taken.
    if (offset > limits.largestFile) {
      return refused(
          Fail(kDatRefused, "it is larger than " + std::to_string(limits.largestFile) + " bytes"));
    }
    if (Status s = parser.Check(XML_ParseBuffer(parser.parser(), static_cast<int>(count),
                                                count == 0 ? XML_TRUE : XML_FALSE));
        !s.ok())
      return refused(s.error());
    if (count == 0) break;
  }
  Result<DatFile> dat = parser.Finish();
  if (!dat.ok()) return refused(dat.error());
  return dat;
}

}  // namespace qb
