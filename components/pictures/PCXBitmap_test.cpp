// The PCX reader: pictures of 16 and 256 colours with odd widths and lines
// longer than the width, encoded here and decoded both by the reader and by
// netpbm's pcxtoppm, whose pixels must agree; the BMP headers against
// hand-computed offsets; runs at and past the line's end; kinds that are
// not converted; damaged files; and the fuzz corpus replayed.
#include "components/pictures/PCXBitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "components/pictures/testsupport/PcxFuzz.h"
#include "foundation/hvMemory.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/testsupport/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Run-length encoding as PCX writers do it: runs of up to 63, and a single
// byte of 192 or more as a run of one.
void Encode(const Bytes& line, Bytes& out) {
  for (size_t i = 0; i < line.size();) {
    size_t n = 1;
    while (i + n < line.size() && line[i + n] == line[i] && n < 63) ++n;
    if (n > 1 || line[i] >= 192) {
      out.push_back(static_cast<uint8_t>(192 + n));
      out.push_back(line[i]);
    } else {
      out.push_back(line[i]);
    }
    i += n;
  }
}

void Put16(Bytes& b, size_t at, int value) {
  b[at] = static_cast<uint8_t>(value & 0xFF);
  b[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

Bytes Header(int bits, int planes, int width, int height, int bytesPerLine) {
  Bytes h(128, 0);
  h[0] = 10;
  h[1] = 5;
  h[2] = 1;
  h[3] = static_cast<uint8_t>(bits);
  Put16(h, 4, 3);  // a picture need not start at 0
  Put16(h, 6, 1);
  Put16(h, 8, 3 + width - 1);
  Put16(h, 10, 1 + height - 1);
  Put16(h, 12, 72);
  Put16(h, 14, 72);
  h[65] = static_cast<uint8_t>(planes);
  Put16(h, 66, bytesPerLine);
  Put16(h, 68, 1);
  return h;
}

struct Picture {
  int width;
  int height;
  int bytesPerLine;
  std::vector<int> pixels;  // colour indexes, rows top first
  Bytes palette;            // RGB triples
};

Picture RandomPicture(int width, int height, int bytesPerLine, int colours, unsigned seed) {
  std::mt19937 random(seed);
  Picture p{width, height, bytesPerLine, {}, {}};
  for (int i = 0; i < width * height; ++i)
    p.pixels.push_back(static_cast<int>(random() % 5 == 0 ? 1 : random() % static_cast<unsigned>(colours)));
  for (int i = 0; i < colours * 3; ++i) p.palette.push_back(static_cast<uint8_t>(random()));
  return p;
}

Bytes Pcx256(const Picture& p) {
  Bytes file = Header(8, 1, p.width, p.height, p.bytesPerLine);
  for (int y = 0; y < p.height; ++y) {
    Bytes line(static_cast<size_t>(p.bytesPerLine), 0);
    for (int x = 0; x < p.width; ++x) line[static_cast<size_t>(x)] = static_cast<uint8_t>(p.pixels[y * p.width + x]);
    Encode(line, file);
  }
  file.push_back(12);
  file.insert(file.end(), p.palette.begin(), p.palette.end());
  return file;
}

Bytes Pcx16(const Picture& p) {
  Bytes file = Header(1, 4, p.width, p.height, p.bytesPerLine);
  std::copy(p.palette.begin(), p.palette.end(), file.begin() + 16);
  for (int y = 0; y < p.height; ++y) {
    Bytes line;
    for (int plane = 0; plane < 4; ++plane) {
      Bytes bits(static_cast<size_t>(p.bytesPerLine), 0);
      for (int x = 0; x < p.width; ++x)
        if ((p.pixels[y * p.width + x] >> plane) & 1) bits[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      line.insert(line.end(), bits.begin(), bits.end());
    }
    Encode(line, file);
  }
  return file;
}

std::unique_ptr<ThvMemoryStream> StreamOf(const Bytes& bytes) {
  auto s = std::make_unique<ThvMemoryStream>();
  if (!bytes.empty()) s->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  s->SetPosition(0);
  return s;
}

Bytes Convert(const Bytes& pcx) {
  std::unique_ptr<ThvMemoryStream> in = StreamOf(pcx);
  std::unique_ptr<ThvMemoryStream> bmp = VlnConvertPcxToBmp(*in);
  if (!bmp) return {};
  EXPECT_EQ(bmp->GetPosition(), 0);
  return Bytes(bmp->Memory(), bmp->Memory() + bmp->GetSize());
}

// The BMP's pixels as RGB bytes, rows top first.
Bytes RgbOfBmp(const Bytes& bmp) {
  const int32_t width = ThvMemory::ReadInteger(bmp.data(), 18), height = ThvMemory::ReadInteger(bmp.data(), 22);
  const int bits = ThvMemory::ReadWord(bmp.data(), 28);
  const int32_t offset = ThvMemory::ReadInteger(bmp.data(), 10);
  const int32_t rowSize = ((bits == 8 ? width : (width + 1) / 2) + 3) / 4 * 4;
  Bytes rgb;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = bmp.data() + offset + static_cast<ptrdiff_t>(height - 1 - y) * rowSize;
    for (int x = 0; x < width; ++x) {
      const int index = bits == 8 ? row[x] : (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15);
      const uint8_t* entry = bmp.data() + 54 + 4 * index;
      rgb.insert(rgb.end(), {entry[2], entry[1], entry[0]});
    }
  }
  return rgb;
}

// netpbm's reading of the file: the pixels of its PPM output.
Bytes RgbOfPcxtoppm(const std::string& pcxPath, const std::string& ppmPath, int& width, int& height) {
  const std::string command = "pcxtoppm '" + pcxPath + "' > '" + ppmPath + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(ppmPath, std::ios::binary);
  std::string magic;
  int maximum = 0;
  in >> magic >> width >> height >> maximum;
  in.get();
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(maximum, 255);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PcxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v pcxtoppm >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "pcxtoppm is missing (scripts/setup installs netpbm)";
  }
  void ExpectSameAsNetpbm(const Bytes& pcx, const std::string& name) {
    const std::string path = temp.File(name + ".pcx");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(pcx.data()),
                                                 static_cast<std::streamsize>(pcx.size()));
    int width = 0, height = 0;
    const Bytes theirs = RgbOfPcxtoppm(path, temp.File(name + ".ppm"), width, height);
    const Bytes bmp = Convert(pcx);
    ASSERT_FALSE(bmp.empty()) << name;
    EXPECT_EQ(ThvMemory::ReadInteger(bmp.data(), 18), width) << name;
    EXPECT_EQ(ThvMemory::ReadInteger(bmp.data(), 22), height) << name;
    EXPECT_EQ(RgbOfBmp(bmp), theirs) << name;
  }
  TempDir temp;
};

TEST_F(PcxTest, PixelsAgreeWithNetpbm) {
  struct Case {
    int colours, width, height, bytesPerLine;
  };
  // Odd widths and lines longer than the width.
  for (const Case& c : {Case{256, 7, 5, 8}, Case{256, 13, 3, 20}, Case{256, 1, 1, 2}, Case{256, 64, 9, 64},
                        Case{16, 100, 4, 14}, Case{16, 5, 3, 2}, Case{16, 17, 6, 4}, Case{16, 640, 2, 80}}) {
    const std::string name = std::to_string(c.colours) + "_" + std::to_string(c.width) + "x" + std::to_string(c.height);
    const Picture p = RandomPicture(c.width, c.height, c.bytesPerLine, c.colours, static_cast<unsigned>(c.width));
    ExpectSameAsNetpbm(c.colours == 256 ? Pcx256(p) : Pcx16(p), name);
  }
}

TEST_F(PcxTest, BmpHeadersFollowTheLayout) {
  struct Case {
    int colours, width, height, bytesPerLine;
    int32_t rowSize;
  };
  for (const Case& c : {Case{256, 7, 5, 8, 8}, Case{16, 640, 2, 80, 320}, Case{16, 100, 3, 14, 52},
                        Case{16, 5, 1, 2, 4}}) {
    const Picture p = RandomPicture(c.width, c.height, c.bytesPerLine, c.colours, 1);
    const Bytes bmp = Convert(c.colours == 256 ? Pcx256(p) : Pcx16(p));
    ASSERT_FALSE(bmp.empty());
    const int32_t info = c.colours == 256 ? 40 + 1024 : 40 + 64;
    const int32_t image = c.rowSize * c.height;
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(ThvMemory::ReadInteger(bmp.data(), 2), 14 + info + image);
    EXPECT_EQ(ThvMemory::ReadInteger(bmp.data(), 6), 0);
    EXPECT_EQ(ThvMemory::ReadInteger(bmp.data(), 10), 14 + info);
    EXPECT_EQ(ThvMemory::ReadInteger(bmp.data(), 14), 40);
    EXPECT_EQ(ThvMemory::ReadInteger(bmp.data(), 18), c.width);
    EXPECT_EQ(ThvMemory::ReadInteger(bmp.data(), 22), c.height);
    EXPECT_EQ(ThvMemory::ReadWord(bmp.data(), 26), 1);
    EXPECT_EQ(ThvMemory::ReadWord(bmp.data(), 28), c.colours == 256 ? 8 : 4);
    EXPECT_EQ(ThvMemory::ReadInteger(bmp.data(), 30), 0);
    EXPECT_EQ(ThvMemory::ReadInteger(bmp.data(), 34), image);
    EXPECT_EQ(ThvMemory::ReadInteger(bmp.data(), 46), c.colours == 256 ? 256 : 0);
    EXPECT_EQ(bmp.size(), static_cast<size_t>(14 + info + image));
    // The palette: (blue, green, red, 0) from the picture's (red, green, blue).
    EXPECT_EQ(bmp[54], p.palette[2]);
    EXPECT_EQ(bmp[55], p.palette[1]);
    EXPECT_EQ(bmp[56], p.palette[0]);
    EXPECT_EQ(bmp[57], 0);
  }
}

// A 256-colour picture whose lines are given encoded.
Bytes Raw256(int width, int height, int bytesPerLine, const Bytes& encoded) {
  Bytes file = Header(8, 1, width, height, bytesPerLine);
  file.insert(file.end(), encoded.begin(), encoded.end());
  file.push_back(12);
  for (int i = 0; i < 256; ++i) file.insert(file.end(), {static_cast<uint8_t>(i), 0, 0});
  return file;
}

TEST(PcxRuns, EmptyRunsLongRunsAndRunsPastTheLine) {
  // 0xC0 writes nothing, 0xFF 0x05 sixty-three 5s.
  Bytes bmp = Convert(Raw256(63, 1, 63, {0xC0, 0x09, 0xFF, 0x05}));
  ASSERT_FALSE(bmp.empty());
  EXPECT_EQ(Bytes(bmp.begin() + 1078, bmp.begin() + 1078 + 63), Bytes(63, 5));
  // A run that ends past its line: the rest of it is not the next line's.
  // The first picture row is the last BMP row.
  bmp = Convert(Raw256(4, 2, 4, {0xC6, 0x07, 0xC4, 0x09}));
  ASSERT_FALSE(bmp.empty());
  EXPECT_EQ(Bytes(bmp.begin() + 1078, bmp.end()), (Bytes{9, 9, 9, 9, 7, 7, 7, 7}));
  // Lines shorter than the row: the rest of the row is 0.
  bmp = Convert(Raw256(7, 1, 2, {0x03, 0x04}));
  ASSERT_FALSE(bmp.empty());
  EXPECT_EQ(Bytes(bmp.begin() + 1078, bmp.end()), (Bytes{3, 4, 0, 0, 0, 0, 0, 0}));
}

TEST(PcxKinds, OtherKindsAreNotConverted) {
  Bytes file = Raw256(4, 1, 4, {0xC4, 0x01});
  EXPECT_FALSE(Convert(file).empty());
  Bytes rgb = file;
  rgb[65] = 3;  // 24 bits: 8 bits, 3 planes
  EXPECT_TRUE(Convert(rgb).empty());
  Bytes mono = file;
  mono[3] = 1;  // monochrome: 1 bit, 1 plane
  EXPECT_TRUE(Convert(mono).empty());
  Bytes other = file;
  other[0] = 11;
  EXPECT_TRUE(Convert(other).empty());
  EXPECT_TRUE(Convert(Bytes(file.begin(), file.begin() + 69)).empty());
}

TEST(PcxDamage, DamagedFilesRaiseTheReadError) {
  auto refused = [](const Bytes& file) {
    std::unique_ptr<ThvMemoryStream> in = StreamOf(file);
    try {
      VlnConvertPcxToBmp(*in);
    } catch (const EStreamError&) {
      return true;
    }
    return false;
  };
  const Bytes good = Raw256(4, 2, 4, {0xC4, 0x01, 0xC4, 0x02});
  EXPECT_FALSE(refused(good));
  // Absurd sizes: refused before the image is allocated.
  Bytes huge = good;
  Put16(huge, 8, 32000);
  Put16(huge, 10, 32000);
  EXPECT_TRUE(refused(huge));
  Bytes wide = good;
  Put16(wide, 66, 30000);
  EXPECT_TRUE(refused(wide));
  Bytes negative = good;
  Put16(negative, 8, 1);  // Xmax below Xmin
  EXPECT_TRUE(refused(negative));
  Bytes noLine = good;
  Put16(noLine, 66, 0);
  EXPECT_TRUE(refused(noLine));
  // A file shorter than its palette.
  EXPECT_TRUE(refused(Bytes(good.begin(), good.begin() + 128 + 4)));
  // 16 colours whose planes end early.
  Picture p = RandomPicture(9, 4, 2, 16, 3);
  Bytes planes = Pcx16(p);
  planes.erase(planes.end() - 3, planes.end());
  EXPECT_TRUE(refused(planes));
}

TEST(PcxFuzzCorpus, ReplaysCleanly) {
  int files = 0;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_pcx")) {
    ++files;
    EXPECT_TRUE(pcx_fuzz::Run(input.bytes.data(), input.bytes.size())) << input.name;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
