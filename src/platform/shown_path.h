// A host path as every message and document shows it: a name may hold any
// byte but "/" and NUL, and a newline, an escape sequence or bytes that are
// not UTF-8 must neither forge lines, drive the terminal nor break a JSON or
// XML document; the form shown must still give back the very bytes.
#pragma once

#include <string>
#include <string_view>

namespace qb {

// path as it is when every byte of it shows as itself (printable ASCII and
// valid UTF-8 that is no control character, nor U+FFFE or U+FFFF, which XML
// cannot hold) and it does not begin as a quoted path does (with ', $ or \);
// else the whole path quoted as `ls --quoting-style=shell-escape` quotes a
// name, which a shell reads back as the same bytes: the printable runs in
// '...', a ' as \', the other bytes as $'\n', $'\033', $'\377'
// ("/tmp/a"$'\n'"b" shows as '/tmp/a'$'\n''b'). A shown path that begins
// with none of ', $ and \ is therefore always the path itself.
std::string ShownHostPath(std::string_view path);

}  // namespace qb
