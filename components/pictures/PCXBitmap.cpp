// PCX to BMP conversion (see PCXBitmap.h).
#include "components/pictures/PCXBitmap.h"

#include <algorithm>
#include <cstring>

#include "foundation/hvMemory.h"

namespace {

// The top two bits of a run byte mark it as a run, so its count has six bits: 255 - 192 = 63 at
// most.
constexpr int kLongestRun = 63;
constexpr uint8_t kPaletteMarker = 12;
// The marker byte plus 256 RGB triples: 1 + 3 * 256 = 769.
constexpr int kPaletteTail = 769;

[[noreturn]] void Damaged(const char* what) { throw EStreamError(std::string("Stream read error: PCX ") + what); }

// The cast restores the sign, since the coordinates may be negative: the bytes FF FF give -1, not
// 65535.
int16_t Int16At(const std::array<uint8_t, kPcxKeptHeaderBytes>& h, int at) {
  return static_cast<int16_t>(ThvMemory::ReadWord(h.data(), at));
}

}  // namespace

TDecoder::TDecoder(const std::array<uint8_t, kPcxKeptHeaderBytes>& header) : header_(header) {
  // Both corners belong to the picture, hence the + 1: Xmin 0 and Xmax 319 give a width of 320.
  // Corners in the wrong order give zero or less, which Begin refuses.
  width_ = Int16At(header_, 8) - Int16At(header_, 4) + 1;
  height_ = Int16At(header_, 10) - Int16At(header_, 6) + 1;
}

// Fills the 40-byte BMP info header in info_, which BuildInfo must have sized before. The height
// is stored positive, which in a BMP means that the bottom row comes first. Compression 0 means
// plain pixels, and coloursUsed 0 stands for the full palette of the bit depth.
void TDecoder::SetInfo(uint16_t bitCount, uint32_t coloursUsed) {
  const int64_t imageSize = static_cast<int64_t>(rowSize_) * height_;
  uint8_t* p = info_.data();
  ThvMemory::WriteInteger(p, 0, kBmpInfoHeaderSize);
  ThvMemory::WriteInteger(p, 4, width_);
  ThvMemory::WriteInteger(p, 8, height_);
  ThvMemory::WriteWord(p, 12, 1);
  ThvMemory::WriteWord(p, 14, bitCount);
  ThvMemory::WriteInteger(p, 16, 0);
  ThvMemory::WriteInteger(p, 20, static_cast<int32_t>(imageSize));
  ThvMemory::WriteInteger(p, 24, 0);
  ThvMemory::WriteInteger(p, 28, 0);
  ThvMemory::WriteInteger(p, 32, static_cast<int32_t>(coloursUsed));
  ThvMemory::WriteInteger(p, 36, 0);
}

// BMP palette entries are four bytes in the order blue, green, red, reserved, so the RGB order of
// PCX is turned round here. The index must lie within PaletteSize() / 4, as it is not checked.
void TDecoder::SetPaletteEntry(int i, uint8_t red, uint8_t green, uint8_t blue) {
  uint8_t* entry = info_.data() + kBmpInfoHeaderSize + 4 * i;
  entry[0] = blue;
  entry[1] = green;
  entry[2] = red;
  entry[3] = 0;
}

// The size comes first because both virtual steps write into info_ and PixelOffset() is derived
// from infoSize_. With 256 colours that is 40 + 1024 = 1064 bytes and pixels from 1078; with 16
// colours 104 bytes and pixels from 118.
void TDecoder::BuildInfo(ThvStream& pcx) {
  infoSize_ = static_cast<uint16_t>(kBmpInfoHeaderSize + PaletteSize());
  info_.assign(infoSize_, 0);
  FillInfoHeader();
  ReadPalette(pcx);
}

// The caller must have set rowSize_ already, since the image size, the header and the file size
// are all computed from it.
void TDecoder::Begin(ThvStream& pcx, ThvMemoryStream& bmp, int32_t lineBytes) {
  if (width_ <= 0 || height_ <= 0) Damaged("size");
  if (lineBytes <= 0) Damaged("line length");
  const int64_t imageSize = static_cast<int64_t>(rowSize_) * height_;
  if (imageSize > kPcxMaxImageBytes) Damaged("image too large");
  // Two encoded bytes give at most 63 decoded ones: a header that asks for
  // more than the file could hold is refused before anything is allocated.
  const int64_t encoded = std::max<int64_t>(pcx.GetSize() - kPcxHeaderSize, 0);
  // Example: 1000 encoded bytes allow (1001 / 2) * 63 = 31500 decoded ones. The + 1 rounds an odd
  // count up, so a last single byte is not lost from the bound.
  if (static_cast<int64_t>(lineBytes) * height_ > (encoded + 1) / 2 * kLongestRun) Damaged("data missing");

  BuildInfo(pcx);
  const int64_t fileSize = kBmpFileHeaderSize + infoSize_ + imageSize;
  bmp.SetSize(fileSize);
  std::vector<uint8_t> head(kBmpFileHeaderSize, 0);
  head[0] = 'B';
  head[1] = 'M';
  ThvMemory::WriteInteger(head.data(), 2, static_cast<int32_t>(fileSize));
  ThvMemory::WriteInteger(head.data(), 10, PixelOffset());
  bmp.SetPosition(0);
  bmp.WriteBuffer(head.data(), kBmpFileHeaderSize);
  bmp.WriteBuffer(info_.data(), infoSize_);
  // The pixel area is zero: rows the lines do not fill stay zero.
  std::memset(bmp.Memory() + PixelOffset(), 0, static_cast<size_t>(imageSize));
  // Needed after BuildInfo, because reading a 256-colour palette leaves the stream at its end. The
  // block is emptied with it, so the first NextByte reads from here.
  pcx.SetPosition(kPcxHeaderSize);
  blockPosition_ = 0;
  blockFill_ = 0;
}

uint8_t TDecoder::NextByte(ThvStream& pcx) {
  // Position 0 occurs only before a block is read, since every call that returns has moved it to
  // at least 1.
  if (blockPosition_ == 0 || blockPosition_ >= blockFill_) {
    const int64_t left = pcx.GetSize() - pcx.GetPosition();
    if (left <= 0) throw EStreamError(std::string("Stream read error"));
    // The last block is usually shorter than the buffer; asking only for what is left keeps
    // ReadBuffer from failing at the end of the stream.
    blockFill_ = static_cast<int32_t>(std::min<int64_t>(left, static_cast<int64_t>(block_.size())));
    pcx.ReadBuffer(block_.data(), blockFill_);
    blockPosition_ = 0;
  }
  const uint8_t b = block_[static_cast<size_t>(blockPosition_)];
  ++blockPosition_;
  return b;
}

// Every line starts with a fresh run: what a run writes past n stays in this line's buffer and is
// not carried into the next.
void TDecoder::ReadLine(ThvStream& pcx, int32_t n, std::vector<uint8_t>& line) {
  line.assign(static_cast<size_t>(n) + kLongestRun, 0);
  int32_t written = 0;
  while (written < n) {
    const uint8_t b = NextByte(pcx);
    if (b < 192) {
      line[static_cast<size_t>(written++)] = b;
      continue;
    }
    const uint8_t v = NextByte(pcx);
    const int count = b - 192;
    // A run starts at n - 1 at the latest and so ends within the extra 63 bytes. A count of 0
    // (byte 192) uses up its value byte and writes nothing.
    std::fill_n(line.begin() + written, count, v);
    written += count;
  }
}

void TDecoder::WriteRow(ThvMemoryStream& bmp, int32_t r, const std::vector<uint8_t>& row, int32_t length) {
  uint8_t* target = bmp.Memory() + PixelOffset() + static_cast<int64_t>(r) * rowSize_;
  // Bounded by the row size, so padding bytes of a longer PCX line cannot run into the next BMP
  // row.
  std::memcpy(target, row.data(), static_cast<size_t>(std::min(length, rowSize_)));
}

// ==============================================================================
// 256 colours
// ==============================================================================

void TDecoder256::FillInfoHeader() { SetInfo(8, 256); }

void TDecoder256::ReadPalette(ThvStream& pcx) {
  // The palette is found from the end of the stream, so it does not depend on where the encoded
  // lines stop.
  const int64_t at = pcx.GetSize() - kPaletteTail;
  if (at < kPcxHeaderSize) Damaged("palette missing");
  pcx.SetPosition(at);
  uint8_t marker = 0;
  pcx.ReadBuffer(&marker, 1);
  if (marker != kPaletteMarker) {
    for (int i = 0; i < 256; ++i) SetPaletteEntry(i, static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i));
    return;
  }
  std::array<uint8_t, 768> rgb{};
  pcx.ReadBuffer(rgb.data(), static_cast<int32_t>(rgb.size()));
  for (int i = 0; i < 256; ++i) SetPaletteEntry(i, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
}

int TDecoder256::Decode(ThvStream& pcx, ThvMemoryStream& bmp) {
  const int32_t bytesPerLine = Int16At(header_, 66);
  // BMP rows are padded to a multiple of four bytes: a width of 5 gives 8.
  rowSize_ = (width_ + 3) / 4 * 4;
  Begin(pcx, bmp, bytesPerLine);
  std::vector<uint8_t> line;
  for (int32_t r = height_ - 1; r >= 0; --r) {
    ReadLine(pcx, bytesPerLine, line);
    WriteRow(bmp, r, line, bytesPerLine);
  }
  return 1;
}

// ==============================================================================
// 16 colours
// ==============================================================================

void TDecoder16::FillInfoHeader() { SetInfo(4, 0); }

void TDecoder16::ReadPalette(ThvStream&) {
  // The triples lie at 16 to 63, inside the kept header bytes, so the stream is not touched.
  for (int i = 0; i < 16; ++i) SetPaletteEntry(i, header_[16 + 3 * i], header_[17 + 3 * i], header_[18 + 3 * i]);
}

int TDecoder16::Decode(ThvStream& pcx, ThvMemoryStream& bmp) {
  const int32_t bytesPerLine = Int16At(header_, 66);
  // Two pixels share a byte, then the row is padded to four: a width of 9 gives 5 bytes, padded to
  // 8.
  rowSize_ = ((width_ + 1) / 2 + 3) / 4 * 4;
  Begin(pcx, bmp, bytesPerLine);
  std::vector<uint8_t> line;
  std::vector<uint8_t> merged(4 * static_cast<size_t>(std::max(bytesPerLine, 0)));
  for (int32_t r = height_ - 1; r >= 0; --r) {
    // The four planes are read as one line, so a run may cross from one plane into the next.
    ReadLine(pcx, 4 * bytesPerLine, line);
    for (int32_t i = 0; i < bytesPerLine; ++i) {
      const uint8_t p[4] = {line[static_cast<size_t>(i)], line[static_cast<size_t>(bytesPerLine + i)],
                            line[static_cast<size_t>(2 * bytesPerLine + i)],
                            line[static_cast<size_t>(3 * bytesPerLine + i)]};
      // One byte from each plane holds eight pixels, which become four bytes of two pixels. Plane
      // 0 supplies the lowest bit of the colour index and the leftmost pixel is the highest bit:
      // planes 80, 00, 80, 00 (hex) give index 5 first and a merged byte of 50.
      for (int pair = 0; pair < 4; ++pair) {
        const int high = 7 - 2 * pair;
        auto pixel = [&](int bit) {
          int value = 0;
          for (int plane = 0; plane < 4; ++plane) value |= ((p[plane] >> bit) & 1) << plane;
          return value;
        };
        merged[static_cast<size_t>(4 * i + pair)] = static_cast<uint8_t>(pixel(high) << 4 | pixel(high - 1));
      }
    }
    WriteRow(bmp, r, merged, 4 * bytesPerLine);
  }
  return 1;
}

// ==============================================================================
// Conversion
// ==============================================================================

std::unique_ptr<ThvMemoryStream> VlnConvertPcxToBmp(ThvStream& stream) {
  std::array<uint8_t, kPcxKeptHeaderBytes> header{};
  stream.SetPosition(0);
  if (stream.Read(header.data(), kPcxKeptHeaderBytes) != kPcxKeptHeaderBytes || header[0] != 10) return nullptr;
  const uint8_t bits = header[3], planes = header[65];
  std::unique_ptr<TDecoder> decoder;
  if (bits == 8 && planes == 1) decoder = std::make_unique<TDecoder256>(header);
  else if (bits == 1 && planes == 4) decoder = std::make_unique<TDecoder16>(header);
  else return nullptr;
  auto bmp = std::make_unique<ThvMemoryStream>();
  decoder->Decode(stream, *bmp);
  bmp->SetPosition(0);
  return bmp;
}

// ==============================================================================
// The picture class
// ==============================================================================

void TPCXBitmap::LoadFromStream(ThvStream& stream) {
  TVlnGraphicFactory* factory = VlnGraphicFactory();
  const TVlnGraphicClass* bitmapClass = factory ? factory->ClassByName(kGraphicBitmap) : nullptr;
  if (!bitmapClass) throw EStreamError(std::string("No bitmap class registered"));
  // Cleared first, so a stream shorter than 70 bytes leaves zeros and not the previous picture's
  // values.
  header_.fill(0);
  stream.SetPosition(0);
  stream.Read(header_.data(), kPcxKeptHeaderBytes);
  colours256_ = header_[3] == 8 && header_[65] == 1;
  std::unique_ptr<ThvMemoryStream> converted = VlnConvertPcxToBmp(stream);
  auto bitmap = bitmapClass->Create();
  if (converted) {
    bitmap->LoadFromStream(*converted);
  } else {
    // The conversion attempt has moved the stream, so the bitmap must be given it from the start
    // again.
    stream.SetPosition(0);
    bitmap->LoadFromStream(stream);
  }
  // Replaced only once loading has succeeded; an exception before this leaves the earlier bitmap
  // in place.
  bitmap_ = std::move(bitmap);
}

// Writes whatever format the held bitmap saves, not PCX, and nothing at all before a load.
void TPCXBitmap::SaveToStream(ThvStream& stream) {
  if (bitmap_) bitmap_->SaveToStream(stream);
}

std::unique_ptr<TVlnGraphic> TPCXBitmap::Clone() const {
  auto copy = std::make_unique<TPCXBitmap>();
  if (bitmap_) copy->bitmap_ = bitmap_->Clone();
  copy->header_ = header_;
  copy->colours256_ = colours256_;
  return copy;
}

namespace {
class PcxGraphicClass : public TVlnGraphicClass {
 public:
  std::unique_ptr<TVlnGraphic> Create() const override { return std::make_unique<TPCXBitmap>(); }
};
}  // namespace

// The instance is built on the first call and lives until the program ends, so callers may keep
// the reference.
const TVlnGraphicClass& VlnPcxGraphicClass() {
  static const PcxGraphicClass instance;
  return instance;
}
