// The notice that a diskette could not be read whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// text + "could not read " + the first place + " and N more" (the places
// after it) + ".". When the whole does not fit the standard message box,
// the place keeps its drive and as many of its last folders as fit, such as
// "A:\...\DEEP\". Without places: text as it is.
std::string UnreadableNotice(std::string_view text, const std::vector<std::string>& places);

// "N files on bad sectors" ("1 file on bad sectors"): the files of a
// diskette read that touch a sector found bad.
std::string BadSectorFilesText(std::size_t files);

}  // namespace qb
