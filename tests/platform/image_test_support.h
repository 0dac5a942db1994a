// Diskette images in the field's formats for the tests, made at test time by
// the real tools: a FAT image by mkfs.fat and mtools, then converted by
// libdsk's dsktrans or packed by gzip, bzip2, xz, zip and 7z.
#pragma once

#include <cstdint>
#include <string>

#include "platform/fat_test_support.h"
#include "support/temp_folder.h"

namespace qb::imagetest {

using fattest::Quote;
using fattest::Sh;

// A 1.44M diskette labelled SAMPLE: files of one, two and many clusters in
// the root, a folder tree, a long name, made in this order.
inline std::string MakeSample(const TempFolder& temp, const std::string& name = "sample.img",
                              const std::string& label = "SAMPLE") {
  const std::string image = temp / name;
  const std::string src = temp.MakeFolder(name + ".src");
  temp.Write(name + ".src/README.TXT", "hello\r\n");
  std::string numbers;
  for (int i = 1; i <= 4000; ++i) numbers += std::to_string(i) + "\r\n";
  temp.Write(name + ".src/NUMBERS.DAT", numbers);
  temp.Write(name + ".src/MAIN.C", "int main(void) { return 0; }\r\n");
  temp.Write(name + ".src/A long file name.txt", "long\r\n");
  const std::string script =
      "set -e; IMG=" + Quote(image) + "; SRC=" + Quote(src) +
      "; rm -f \"$IMG\"; mkfs.fat -C \"$IMG\" 1440 >/dev/null;" +
      (label.empty() ? std::string() : "mlabel -i \"$IMG\" ::" + Quote(label) + ";") +
      "mcopy -i \"$IMG\" \"$SRC/README.TXT\" ::README.TXT;"
      "mmd -i \"$IMG\" ::DOCS ::DOCS/DEEP;"
      "mcopy -i \"$IMG\" \"$SRC/NUMBERS.DAT\" ::DOCS/NUMBERS.DAT;"
      "mcopy -i \"$IMG\" \"$SRC/MAIN.C\" ::DOCS/DEEP/MAIN.C;"
      "mcopy -i \"$IMG\" \"$SRC/A long file name.txt\" ::;";
  return Sh(script) == 0 ? image : std::string();
}

// Runs a conversion script with $RAW the raw image and $OUT the file to
// make: its exit status. The tools' chatter goes nowhere.
inline int Convert(const std::string& script, const std::string& raw, const std::string& out) {
  return Sh("set -e; RAW=" + Quote(raw) + "; OUT=" + Quote(out) + "; rm -f \"$OUT\"; (" + script +
            ") >/dev/null 2>&1");
}

// A way from a raw image to another kind of file holding it.
struct Conversion {
  const char* name;
  const char* script;
};

inline std::string ConversionName(const ::testing::TestParamInfo<Conversion>& info) {
  return info.param.name;
}

// dsktrans writes ImageDisk, TeleDisk (without advanced compression),
// CopyQM, CFI and both DSK forms. Every result gets the same neutral name:
// the kind is told by content.
inline constexpr Conversion kImageDisk{"ImageDisk", "dsktrans -otype imd \"$RAW\" \"$OUT\""};
inline constexpr Conversion kTeleDisk{"TeleDisk", "dsktrans -otype tele \"$RAW\" \"$OUT\""};
inline constexpr Conversion kCopyQm{"CopyQm", "dsktrans -otype qm \"$RAW\" \"$OUT\""};
inline constexpr Conversion kCfi{"Cfi", "dsktrans -otype cfi \"$RAW\" \"$OUT\""};
inline constexpr Conversion kCpcDsk{"CpcDsk", "dsktrans -otype dsk \"$RAW\" \"$OUT\""};
inline constexpr Conversion kExtendedDsk{"ExtendedDsk", "dsktrans -otype edsk \"$RAW\" \"$OUT\""};
inline constexpr Conversion kGzip{"Gzip", "gzip -c \"$RAW\" > \"$OUT\""};
inline constexpr Conversion kBzip2{"Bzip2", "bzip2 -c \"$RAW\" > \"$OUT\""};
inline constexpr Conversion kXz{"Xz", "xz -c \"$RAW\" > \"$OUT\""};
inline constexpr Conversion kSevenZip{"SevenZip",
                                      "7z a -bd \"$OUT.7z\" \"$RAW\"; mv \"$OUT.7z\" \"$OUT\""};
// zip names its archive NAME.zip when NAME has no extension.
inline constexpr Conversion kZip{"Zip",
                                 "zip -q -j \"$OUT.zip\" \"$RAW\"; mv \"$OUT.zip\" \"$OUT\""};

// No tool here writes ApriDisk images (dsktrans crashes trying), so this
// lays one out from the format's public description: a 128-byte signature
// block, then a record per sector of a 1.44M diskette (80 cylinders, 2 heads,
// 18 sectors from 1), each a 16-byte header (E31D0001h: a sector; 9E90h: not
// compressed; the header size; the data size; head, sector, cylinder) and
// the sector's 512 bytes.
inline bool WriteApriDisk(const std::string& raw, const std::string& out) {
  const std::string sectors = ReadAll(raw);
  if (sectors.size() != 1474560) return false;
  std::string image = "ACT Apricot disk image\x1a\x04";
  image.resize(128, '\0');
  auto le = [&image](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) image += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  std::size_t at = 0;
  for (std::uint32_t cylinder = 0; cylinder < 80; ++cylinder) {
    for (std::uint32_t head = 0; head < 2; ++head) {
      for (std::uint32_t sector = 1; sector <= 18; ++sector) {
        le(0xE31D0001, 4);
        le(0x9E90, 2);
        le(16, 2);
        le(512, 4);
        le(head, 1);
        le(sector, 1);
        le(cylinder, 2);
        image += sectors.substr(at, 512);
        at += 512;
      }
    }
  }
  WriteAll(out, image);
  return true;
}

}  // namespace qb::imagetest
