/*
 * Writes a DAT document as XML text in calls that must come in order: Begin once with the header,
 * Add for each game, then End. Each call appends to the TextOutput and offers it to the sink, so
 * games need not be held together.
 */
#include "collection/dat_writer.h"

#include "collection/xml_text.h"
#include "platform/content_hash.h"

namespace qb {

namespace {

// Only the value is escaped; the name is written as given.
void Attribute(std::string& out, const char* name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendXmlText(out, value);
  out += '"';
}

}  // namespace

Status DatWriter::Begin(const DatHeader& header) {
  std::string& out = out_.text();
  out +=
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n"
      "\t<header>\n";
  // The DTD's order; name, description, version and author are required.
  AppendXmlElement(out, "\t\t", "name", header.name);
  AppendXmlElement(out, "\t\t", "description", header.description);
  // Optional fields are left out when empty, while the required ones are written even when empty.
  if (!header.category.empty()) AppendXmlElement(out, "\t\t", "category", header.category);
  AppendXmlElement(out, "\t\t", "version", header.version);
  if (!header.date.empty()) AppendXmlElement(out, "\t\t", "date", header.date);
  AppendXmlElement(out, "\t\t", "author", header.author);
  if (!header.homepage.empty()) AppendXmlElement(out, "\t\t", "homepage", header.homepage);
  if (!header.url.empty()) AppendXmlElement(out, "\t\t", "url", header.url);
  if (!header.comment.empty()) AppendXmlElement(out, "\t\t", "comment", header.comment);
  out += "\t</header>\n";
  return out_.MaybeFlush();
}

Status DatWriter::Add(const DatGame& game) {
  std::string& out = out_.text();
  out += "\t<game";
  Attribute(out, "name", game.name);
  out += ">\n";
  AppendXmlElement(out, "\t\t", "description", game.description);
  for (const DatRom& rom : game.roms) {
    out += "\t\t<rom";
    Attribute(out, "name", rom.name);
    // Each attribute appears only when the rom has it; a present crc is written even if zero.
    if (rom.size) Attribute(out, "size", std::to_string(*rom.size));
    if (rom.hashes.crc32) Attribute(out, "crc", Crc32Text(*rom.hashes.crc32));
    if (!rom.hashes.md5.empty()) Attribute(out, "md5", rom.hashes.md5);
    if (!rom.hashes.sha1.empty()) Attribute(out, "sha1", rom.hashes.sha1);
    out += "/>\n";
  }
  out += "\t</game>\n";
  return out_.MaybeFlush();
}

Status DatWriter::End() {
  // Closes the root and flushes whatever text is still held.
  out_.text() += "</datafile>\n";
  return out_.Flush();
}

}  // namespace qb
