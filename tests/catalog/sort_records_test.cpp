#include "catalog/sort_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace qb {
namespace {

// 32-byte rows: the key text padded with blanks to 24, then a payload tag.
std::string Row(const std::string& key, char tag) {
  std::string row = key;
  row.resize(24, ' ');
  row += std::string(8, tag);
  return row;
}

std::string Table(const std::vector<std::pair<std::string, char>>& rows) {
  std::string table;
  for (const auto& [key, tag] : rows) table += Row(key, tag);
  return table;
}

std::string Tags(const std::string& table) {
  std::string tags;
  for (std::size_t at = 24; at < table.size(); at += 32) tags += table[at];
  return tags;
}

void Sort(std::string& table, std::size_t rowSize = 32) {
  SortRecords(std::span<char>(table.data(), table.size()), rowSize);
}

TEST(SortRecordsTest, SmallTablesAndPivotChoice) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, char>> rows;
    std::string tags;  // payload order after the sort
  };
  const Case cases[] = {
      {"no rows", {}, ""},
      {"one row", {{"Z", '1'}}, "1"},
      {"two rows in order", {{"A", '1'}, {"B", '2'}}, "12"},
      {"two rows reversed", {{"B", '1'}, {"A", '2'}}, "21"},
      {"two equal rows stay", {{"A", '1'}, {"A", '2'}}, "12"},
      {"three rows, middle pivot", {{"C", '1'}, {"B", '2'}, {"A", '3'}}, "321"},
      {"three rows, pivot swapped into place", {{"B", '1'}, {"A", '2'}, {"A", '3'}}, "231"},
      // Middle pivot B(3): C and the second A trade places, then A A and C B are put right.
      {"not stable", {{"C", '1'}, {"A", '2'}, {"B", '3'}, {"A", '4'}, {"B", '5'}}, "42351"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string table = Table(c.rows);
    Sort(table);
    EXPECT_EQ(Tags(table), c.tags);
  }
}

TEST(SortRecordsTest, EqualKeysNeverMove) {
  std::vector<std::pair<std::string, char>> rows;
  std::string tags;
  for (int k = 0; k < 60; ++k) {
    rows.push_back({"SAME.TXT    DISK1", static_cast<char>('0' + k)});
    tags += static_cast<char>('0' + k);
  }
  std::string table = Table(rows);
  Sort(table);
  EXPECT_EQ(Tags(table), tags);
}

TEST(SortRecordsTest, KeysCompareAsUnsignedBytesOverTheFirst24Only) {
  std::string nul(24, '\0');
  std::string table = Table({{"a", '6'},
                             {"\x80", '7'},  // a CP437 letter above every ASCII one
                             {"?", '4'},
                             {"A", '5'},
                             {"0", '3'},
                             {" X", '2'},
                             {nul, '1'}});
  Sort(table);
  EXPECT_EQ(Tags(table), "1234567");

  // Rows that differ only after byte 24 have equal keys and keep their order.
  std::string tail = Row("KEY", 'b') + Row("KEY", 'a');
  Sort(tail);
  EXPECT_EQ(Tags(tail), "ba");
}

TEST(SortRecordsTest, RowsShorterThanAKeyCompareWhole) {
  std::string names = "ZETA.TXT    ALPHA.DOC   BETA        ";
  SortRecords(std::span<char>(names.data(), names.size()), 12);
  EXPECT_EQ(names, "ALPHA.DOC   BETA        ZETA.TXT    ");
  // A trailing partial row is not touched; a row size of 0 sorts nothing.
  std::string partial =
      "BA"
      "A";
  SortRecords(std::span<char>(partial.data(), partial.size()), 2);
  EXPECT_EQ(partial, "BAA");
  SortRecords(std::span<char>(partial.data(), partial.size()), 0);
  EXPECT_EQ(partial, "BAA");
}

TEST(SortRecordsTest, TypedRows) {
  std::vector<std::array<char, 32>> rows(3);
  const char* keys[] = {"M", "B", "X"};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    rows[r].fill(' ');
    rows[r][0] = keys[r][0];
  }
  SortRecords(std::span<std::array<char, 32>>(rows));
  EXPECT_EQ(rows[0][0], 'B');
  EXPECT_EQ(rows[1][0], 'M');
  EXPECT_EQ(rows[2][0], 'X');
  std::vector<std::array<char, 32>> none;
  SortRecords(std::span<std::array<char, 32>>(none));
}

// Random tables against a reference: the same rows, keys in the order of a
// stable sort. Few distinct bytes make many equal keys and long shared prefixes.
TEST(SortRecordsTest, MatchesAReferenceOnRandomKeys) {
  std::mt19937 random(20240611);
  for (std::size_t rowSize : {std::size_t{12}, std::size_t{24}, std::size_t{32}}) {
    for (int trial = 0; trial < 400; ++trial) {
      const std::size_t n = random() % 150;
      const int alphabet = trial % 3 == 0 ? 2 : (trial % 3 == 1 ? 5 : 256);
      std::vector<std::string> rows(n);
      for (std::string& row : rows) {
        row.resize(rowSize);
        for (std::size_t b = 0; b < rowSize; ++b)
          row[b] = static_cast<char>(
              alphabet == 256 ? random() % 256 : 'A' + random() % static_cast<unsigned>(alphabet));
      }
      std::string table;
      for (const std::string& row : rows) table += row;
      Sort(table, rowSize);

      const std::size_t keySize = std::min<std::size_t>(rowSize, 24);
      auto keyLess = [keySize](const std::string& a, const std::string& b) {
        return std::string_view(a).substr(0, keySize) < std::string_view(b).substr(0, keySize);
      };
      // std::string compares char_traits<char>, which orders as unsigned bytes.
      std::vector<std::string> expected = rows;
      std::stable_sort(expected.begin(), expected.end(), keyLess);
      std::vector<std::string> got;
      for (std::size_t r = 0; r < n; ++r) got.push_back(table.substr(r * rowSize, rowSize));
      for (std::size_t r = 0; r < n; ++r)
        ASSERT_EQ(got[r].substr(0, keySize), expected[r].substr(0, keySize))
            << "row " << r << " of " << n << ", size " << rowSize;
      std::sort(got.begin(), got.end());
      std::sort(rows.begin(), rows.end());
      ASSERT_EQ(got, rows) << "rows lost or changed, n " << n;
    }
  }
}

TEST(SortRecordsTest, LargeOrderedAndReversedTables) {
  for (bool reversed : {false, true}) {
    const int n = 20000;
    std::string table;
    for (int k = 0; k < n; ++k) {
      char key[25];
      std::snprintf(key, sizeof key, "%08d", reversed ? n - k : k);
      table += Row(key, 'x');
    }
    Sort(table);
    for (int k = 1; k < n; ++k)
      ASSERT_LT(table.compare(static_cast<std::size_t>(k - 1) * 32, 24, table,
                              static_cast<std::size_t>(k) * 32, 24),
                0);
  }
}

// Report tables hold far more empty rows (all code 0) than filled ones, and
// file tables repeat names. Rows of one key must not cost one pass each: a
// quadratic sort takes minutes here, a sound one milliseconds.
TEST(SortRecordsTest, ManyEqualKeysSortInOnePassEach) {
  struct Case {
    const char* what;
    int filled;       // distinct keys, in descending order at the start
    int repeated;     // rows of one key after them
    std::string key;  // that key
  };
  const Case cases[] = {
      {"empty rows after a few disks", 1000, 99000, std::string(24, '\0')},
      {"one name in most rows", 5000, 95000, "SAME.TXT    DISK1"},
      {"all rows equal", 0, 100000, "README      BACKUP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string table;
    table.reserve(static_cast<std::size_t>(c.filled + c.repeated) * 32);
    for (int k = c.filled; k > 0; --k) {
      char key[25];
      std::snprintf(key, sizeof key, "DISK%06d", k);
      table += Row(key, 'f');
    }
    for (int k = 0; k < c.repeated; ++k) table += Row(c.key, static_cast<char>('a' + k % 26));
    const std::string before = table;
    const auto start = std::chrono::steady_clock::now();
    Sort(table);
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);
    for (std::size_t at = 32; at < table.size(); at += 32)
      ASSERT_LE(table.compare(at - 32, 24, table, at, 24), 0) << "row " << at / 32;
    // The same rows, none lost or changed.
    std::vector<std::string> a, b;
    for (std::size_t at = 0; at < table.size(); at += 32) {
      a.push_back(table.substr(at, 32));
      b.push_back(before.substr(at, 32));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    ASSERT_EQ(a, b);
  }
}

}  // namespace
}  // namespace qb
