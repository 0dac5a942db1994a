#include "shell/disk_name.h"

#include "catalog/catalog_format.h"
#include "catalog/name_chars.h"
#include "command/command_io.h"
#include "platform/short_names.h"

namespace qb {

namespace {

// The length of the UTF-8 sequence that starts with lead; 1 for a stray byte.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string LabelFromName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (const auto slash = path.rfind('/'); slash != std::string_view::npos)
    path.remove_prefix(slash + 1);
  // ".hidden" has no extension: its name is all of it.
  if (const auto dot = path.rfind('.'); dot != std::string_view::npos && dot > 0)
    path = path.substr(0, dot);
  std::string label;
  for (std::size_t i = 0; i < path.size() && label.size() < kDiskNameSize;) {
    const std::size_t length =
        std::min(SequenceLength(static_cast<unsigned char>(path[i])), path.size() - i);
    const std::optional<std::string> code = HostNameToCp437(path.substr(i, length));
    i += length;
    if (!code || code->size() != 1) continue;
    const char c = UpperCased(*code)[0];
    if (kForbiddenChars.find(c) != std::string_view::npos) continue;
    if (c == ' ' && label.empty()) continue;
    label += c;
  }
  return WithoutTrailingBlanks(label);
}

}  // namespace qb
