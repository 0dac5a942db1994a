// A host path as a message shows it on a terminal: a name may hold any byte
// but "/" and NUL, and a newline, an escape sequence or bytes that are not
// UTF-8 must neither forge lines nor drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace qb {

// path as it is when every byte of it shows as itself (printable ASCII and
// valid UTF-8 that is no control character); else the whole path quoted as
// `ls --quoting-style=shell-escape` quotes a name, which a shell reads back
// as the same bytes: the printable runs in '...', the other bytes as
// $'\n', $'\033', $'\377' ("/tmp/a"$'\n'"b" shows as '/tmp/a'$'\n''b').
std::string ShownHostPath(std::string_view path);

}  // namespace qb
