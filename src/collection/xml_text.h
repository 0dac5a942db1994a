// Text into XML: any name from a diskette, the index or a DAT file made fit
// for an XML document (ShownText) and escaped, for character data and for
// attribute values in double or single quotes alike.
#pragma once

#include <string>
#include <string_view>

namespace qb {

void AppendXmlText(std::string& out, std::string_view text);

// One element of text on a line of its own: indent, <name>text</name>, a
// line end.
void AppendXmlElement(std::string& out, const char* indent, const char* name,
                      std::string_view text);

}  // namespace qb
