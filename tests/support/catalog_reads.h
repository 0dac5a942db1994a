// A catalog read's value taken into a variable the test checks next, and a
// read's status, so that a failed read shows its message in the test's
// output instead of a bare false.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "catalog/catalog.h"
#include "platform/result.h"

namespace qb::test {

template <typename T, typename Out>
::testing::AssertionResult ReadInto(Result<T> read, Out& out) {
  if (!read.ok()) return ::testing::AssertionFailure() << read.error().message;
  out = std::move(read).value();
  return ::testing::AssertionSuccess();
}

// kOk for a read that succeeded, else the status its error carries.
template <typename T>
CatalogStatus ReadStatus(const Result<T>& read) {
  return read.ok() ? CatalogStatus::kOk : StatusOf(read.error());
}

}  // namespace qb::test
