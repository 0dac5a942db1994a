// The DFXML schema of the shared data, and xmllint's verdict on a document
// against it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/fat_test_support.h"

namespace qb::test {

// The schema's path; empty when it is not there. The worktrees of the
// project lie one folder deeper than its main checkout.
inline std::string DfxmlSchemaPath() {
  const std::string source = QB_SOURCE_DIR;
  for (const std::string& path : {source + "/../shared/schemas/dfxml/dfxml.xsd",
                                  source + "/../../shared/schemas/dfxml/dfxml.xsd"}) {
    if (std::filesystem::exists(path)) return path;
  }
  return {};
}

// Empty when the document validates.
inline std::string DfxmlSchemaProblems(const std::string& document) {
  const std::string schema = DfxmlSchemaPath();
  if (schema.empty()) return "no DFXML schema found";
  std::string out;
  const int rc = fattest::Sh("xmllint --noout --schema " + fattest::Quote(schema) + " " +
                                 fattest::Quote(document) + " 2>&1",
                             &out);
  return rc == 0 ? std::string() : out;
}

}  // namespace qb::test
