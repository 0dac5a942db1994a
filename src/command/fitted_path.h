// Messages that quote a path of any length in the standard message box.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qb {

// message(path) when it fits the standard message box; else message of the
// path shortened to its start (a drive such as "A:\", or "/") and as many of
// its last parts as let it fit, such as "A:\...\DEEP\" or "/.../restored".
// When even the last part alone does not fit, that shortest form.
std::string FitPathInMessage(std::string_view path,
                             const std::function<std::string(std::string_view)>& message);

}  // namespace qb
