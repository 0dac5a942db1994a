// The program's home: the folder that holds its catalogs, settings file and
// report file.
#pragma once

#include <string>
#include <string_view>

namespace qb {

// The home chosen from the --home option and the environment, in this
// order: the option, $QUILLBOX_HOME, $XDG_DATA_HOME/quillbox,
// $HOME/.local/share/quillbox. Empty values count as unset, and so does a
// relative XDG_DATA_HOME (the XDG rules ignore those). Empty when nothing
// applies.
std::string ChooseHome(std::string_view option, std::string_view quillboxHome,
                       std::string_view xdgDataHome, std::string_view home);

// Creates the home (with the folders above it) when missing and gives its
// absolute path. 0 or an errno value (ENOTDIR when it is not a folder).
[[nodiscard]] int MakeHome(const std::string& dir, std::string& absolute);

// The path the program reports as its own: a file inside the home, so that
// everything up to its last "/" is the home with a trailing "/".
std::string ProgramPathIn(const std::string& home);

// The path of the program's own file name in home: home + "/" + name (just
// name when home is empty, the current folder), found whatever the case of
// its name on disk.
std::string HomeFile(std::string_view home, std::string_view name);
// The same path exactly as named, never looked up in other letters.
std::string HomeJoined(std::string_view home, std::string_view name);

}  // namespace qb
