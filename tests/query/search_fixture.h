// A session over a real catalog file for the search, view and restore tests:
// the catalog is built with the catalog's own operations, keys are scripted
// on the recording terminal, and a test can act (swap a diskette, look at the
// screen) at the moment the program reads a given key.
#pragma once

#include <vector>

#include "support/catalog_fixture.h"
#include "support/session_fixture.h"

namespace qb::test {

class QueryTest : public SessionTest {
 protected:
  static constexpr const char* kCatalogName = "TEST.QX7";

  QueryTest() { session.settings.catalogName = kCatalogName; }

  // Writes the catalog with the disks in slot order and loads it.
  void MakeCatalog(const std::vector<FixtureDisk>& disks, int slots = 20) {
    ASSERT_TRUE(WriteCatalogFixture(session.catalog, home, kCatalogName, disks, slots).ok());
  }
};

}  // namespace qb::test
