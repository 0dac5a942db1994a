// Names of the files the program keeps for itself, all in its home folder,
// and the one rule that tells them from every other name (HomeFile itself is
// platform's: other stores beside the catalog use it).
#pragma once

#include <string>
#include <string_view>

#include "platform/home.h"

namespace qb {

inline constexpr std::string_view kSettingsFileName = "quillbox.cfg";
// The settings line being saved, before it takes the settings file's place.
inline constexpr std::string_view kNewSettingsFileName = "quillbox.cfg.new";
inline constexpr std::string_view kReportFileName = "QUILLBOX.RPT";

// A name, or a kind of name, that the program gives a file of its own in
// its home. In a pattern "*" stands for a base name of one or more
// characters and "#" for one digit; letters match in any case.
struct OwnFileName {
  std::string_view pattern;
  // True for the names of catalogs; any other is never a catalog's name.
  bool catalog = false;
  // What the file is, for a message: "it is " + what.
  std::string_view what;
};

// The own file whose name (in any case of its letters) is name; nullptr when
// name is none of them.
const OwnFileName* FindOwnFileName(std::string_view name);

// The path of the scratch catalog of a rebuild, exactly as it is named: it
// is never looked up in other letters, so a file of a similar name (a
// catalog an older version let the user make) is never emptied as scratch.
std::string ScratchCatalogFile(std::string_view home);

}  // namespace qb
