// Bytes that look like no other file's: a fixed generator from a seed, so
// that a test's files differ from each other and are the same every run.
#pragma once

#include <cstddef>
#include <string>

namespace qb::test {

inline std::string RandomText(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned state = seed;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return bytes;
}

}  // namespace qb::test
