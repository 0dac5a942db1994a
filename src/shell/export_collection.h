// export --format dat and --format dfxml: the collection as its index holds
// it, as a Logiqx DAT file or as Digital Forensics XML.
#pragma once

#include <string>
#include <string_view>

#include "platform/output_file.h"
#include "shell/shell_session.h"

namespace qb {

enum class CollectionFormat { kDat, kDfxml };

// Writes the document into output (opened by the caller, not finished) and
// says on standard error how many disks were left out. The exit status;
// problems said on standard error, path naming the output for them.
int ExportCollection(ShellSession& shell, CollectionFormat format, OutputFile& output,
                     const std::string& path);

}  // namespace qb
