// The label of a mounted file system, for a folder drive that is the root
// of one (a USB stick mounted by the desktop, say).
#pragma once

#include <string>

namespace qb {

// A label as DOS keeps it: code page 437, upper case, at most 11
// characters, no trailing blanks.
std::string LabelText(const std::string& utf8);

// The label of the file system mounted exactly at real_root, found through
// the mount table (normally /proc/self/mountinfo) and the label links
// (normally /dev/disk/by-label); empty when it has none.
std::string MountedLabel(const std::string& realRoot, const std::string& mountinfo,
                         const std::string& byLabel);

}  // namespace qb
