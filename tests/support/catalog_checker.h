// A catalog file read straight from its bytes, without the program's own
// Catalog code, for tests that must tell whether a file is whole and what it
// holds: the 10-byte header, the slot table, every occupied slot's file list
// inside the data area, every comment record inside it with a length that
// is not negative. The snapshot it gives compares disk by disk, byte for byte.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qb::test {

struct CheckedFile {
  std::string name;                    // 12 characters as stored
  std::optional<std::string> comment;  // none when the entry points at none
  friend bool operator==(const CheckedFile&, const CheckedFile&) = default;
};

struct CheckedDisk {
  std::string name;  // 11 characters as stored
  std::int16_t freeK = -1;
  std::vector<CheckedFile> files;
  friend bool operator==(const CheckedDisk&, const CheckedDisk&) = default;
};

struct CatalogCheck {
  std::string problem;  // empty when the file is whole
  int capacity = 0;
  std::int32_t deadEntries = 0;
  std::int32_t deadCommentBytes = 0;
  std::vector<CheckedDisk> disks;  // occupied slots in slot order
  bool ok() const { return problem.empty(); }
  // The disk of that name (as stored, blank padded), or nullptr.
  const CheckedDisk* Find(const std::string& name) const {
    for (const CheckedDisk& d : disks) {
      if (d.name == name || d.name.substr(0, d.name.find_last_not_of(' ') + 1) == name) return &d;
    }
    return nullptr;
  }
};

namespace detail {
// The n bytes at offset at (0 or more) of the file's bytes.
inline std::string Slice(const std::string& b, std::int64_t at, std::int64_t n) {
  return b.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(n));
}
inline std::int64_t Le(const std::string& b, std::int64_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(at + i)]);
  return bytes == 2 ? static_cast<std::int16_t>(v) : static_cast<std::int32_t>(v);
}
}  // namespace detail

// olderSlots: the 17-byte slots of the older format (no free space field).
inline CatalogCheck CheckCatalogBytes(const std::string& b, bool olderSlots = false) {
  CatalogCheck check;
  const std::int64_t size = static_cast<std::int64_t>(b.size());
  const int slotSize = olderSlots ? 17 : 19;
  auto fail = [&](std::string why) {
    check.problem = std::move(why);
    return check;
  };
  if (size < 10) return fail("shorter than the header");
  check.capacity = static_cast<int>(detail::Le(b, 0, 2));
  check.deadEntries = static_cast<std::int32_t>(detail::Le(b, 2, 4));
  check.deadCommentBytes = static_cast<std::int32_t>(detail::Le(b, 6, 4));
  if (check.capacity < 0) return fail("negative slot count");
  const std::int64_t dataStart = 10 + std::int64_t{slotSize} * check.capacity;  // 0-based
  if (dataStart > size) return fail("shorter than the slot table");
  // 1-based position and length inside the data area.
  auto inData = [&](std::int64_t pos, std::int64_t len) {
    return pos - 1 >= dataStart && len >= 0 && pos - 1 + len <= size;
  };
  for (int k = 0; k < check.capacity; ++k) {
    const std::int64_t at = 10 + std::int64_t{slotSize} * k;
    const std::string name = detail::Slice(b, at, 11);
    if (name == "???????????" || name == "nullnullnul") continue;
    CheckedDisk disk{
        name,
        olderSlots ? std::int16_t{-1} : static_cast<std::int16_t>(detail::Le(b, at + 17, 2)),
        {}};
    const std::int64_t listPos = detail::Le(b, at + 11, 4);
    const std::int64_t count = detail::Le(b, at + 15, 2);
    if (count < 0) return fail("disk " + name + ": negative file count");
    if (count > 0 && !inData(listPos, 16 * count)) return fail("disk " + name + ": list outside");
    for (std::int64_t e = 0; e < count; ++e) {
      const std::int64_t entry = listPos - 1 + 16 * e;
      CheckedFile file{detail::Slice(b, entry, 12), std::nullopt};
      const std::int64_t commentPos = detail::Le(b, entry + 12, 4);
      if (commentPos > 0) {
        if (!inData(commentPos, 2)) return fail("disk " + name + ": comment outside");
        const std::int64_t length = detail::Le(b, commentPos - 1, 2);
        if (length < 0 || !inData(commentPos, 2 + length))
          return fail("disk " + name + ": comment length");
        file.comment = detail::Slice(b, commentPos + 1, length);
      }
      disk.files.push_back(std::move(file));
    }
    check.disks.push_back(std::move(disk));
  }
  return check;
}

inline CatalogCheck CheckCatalogFile(const std::string& path, bool olderSlots = false) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    CatalogCheck check;
    check.problem = "cannot open " + path;
    return check;
  }
  return CheckCatalogBytes(
      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
      olderSlots);
}

inline std::ostream& operator<<(std::ostream& out, const CheckedDisk& d) {
  out << "[" << d.name << "] " << d.files.size() << " files";
  for (const CheckedFile& f : d.files) out << " " << f.name << (f.comment ? "*" : "");
  return out;
}

}  // namespace qb::test
