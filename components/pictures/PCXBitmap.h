// PCX pictures of 16 and 256 colours converted into complete Windows BMP
// files in memory, which any bitmap loader reads.  The decoders
// (TDecoder16, TDecoder256) read the run-length encoded lines in blocks and
// write bottom-up BMP rows.
//
// PCX layout (little-endian; the fields used): manufacturer 10 at 0, bits
// per pixel per plane at 3, Xmin/Ymin/Xmax/Ymax (int16) at 4/6/8/10, the
// 16-colour palette (16 RGB triples) at 16, planes at 65, bytes per line
// per plane (int16) at 66; the encoded lines from 128, top row first, each
// line the planes one after the other.  A 256-colour picture ends with the
// byte 12 and 768 palette bytes.  Encoding: a byte below 192 is itself; a
// byte b of 192 or more repeats the next byte b - 192 times.
//
// Invariants:
// - Memory is bounded by the input: width and height must be above 0, the
//   image at most kPcxMaxImageBytes, and the decoded bytes the header asks
//   for no more than the encoded bytes present could give; anything else
//   raises EStreamError before the image is allocated.
// - A stream that ends before the image is complete raises EStreamError
//   (the stream's read error); nothing is read outside the stream.
// - A run may overshoot its line; the line buffer holds the longest run
//   beyond it, and the rest of a row the line does not fill is zero.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "components/pictures/VlnGraphic.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/hvStream.h"

constexpr int kPcxHeaderSize = 128;
constexpr int kPcxKeptHeaderBytes = 70;
constexpr int kBmpFileHeaderSize = 14;
constexpr int kBmpInfoHeaderSize = 40;
constexpr int64_t kPcxMaxImageBytes = 256LL * 1024 * 1024;

class TDecoder {
 public:
  // header: the first kPcxKeptHeaderBytes bytes of the picture.
  explicit TDecoder(const std::array<uint8_t, kPcxKeptHeaderBytes>& header);
  virtual ~TDecoder() = default;
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;

  // Slot 0: the info header (slot 1) and the palette (slot 2).
  void BuildInfo(ThvStream& pcx);
  virtual void FillInfoHeader() = 0;            // 1
  virtual void ReadPalette(ThvStream& pcx) = 0;  // 2
  virtual int PaletteSize() const = 0;           // 3
  // Slot 4: the whole BMP file into bmp; 1.
  virtual int Decode(ThvStream& pcx, ThvMemoryStream& bmp) = 0;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t RowSize() const { return rowSize_; }
  int32_t PixelOffset() const { return kBmpFileHeaderSize + infoSize_; }

 protected:
  // Checks the sizes, sizes the output and writes both headers and the
  // palette; then positions pcx at the first encoded line.
  void Begin(ThvStream& pcx, ThvMemoryStream& bmp, int32_t lineBytes);
  // Decodes at least n bytes of one line into line (which holds n plus the
  // longest run); the bytes past n of a run that overshoots are kept too.
  void ReadLine(ThvStream& pcx, int32_t n, std::vector<uint8_t>& line);
  // Writes the first row-size bytes of row (zero past its length) as BMP
  // row r (0: the bottom row).
  void WriteRow(ThvMemoryStream& bmp, int32_t r, const std::vector<uint8_t>& row, int32_t length);
  void SetInfo(uint16_t bitCount, uint32_t coloursUsed);
  void SetPaletteEntry(int i, uint8_t red, uint8_t green, uint8_t blue);

  std::array<uint8_t, kPcxKeptHeaderBytes> header_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t rowSize_ = 0;
  uint16_t infoSize_ = 0;
  std::vector<uint8_t> info_;  // the info header and the palette

 private:
  uint8_t NextByte(ThvStream& pcx);

  std::array<uint8_t, 1024> block_{};
  int32_t blockPosition_ = 0;  // 0: empty
  int32_t blockFill_ = 0;
};

class TDecoder256 : public TDecoder {
 public:
  using TDecoder::TDecoder;
  void FillInfoHeader() override;
  // From the last 769 bytes; without the marker 12 a grey ramp.
  void ReadPalette(ThvStream& pcx) override;
  int PaletteSize() const override { return 1024; }
  int Decode(ThvStream& pcx, ThvMemoryStream& bmp) override;
};

class TDecoder16 : public TDecoder {
 public:
  using TDecoder::TDecoder;
  void FillInfoHeader() override;
  void ReadPalette(ThvStream& pcx) override;
  int PaletteSize() const override { return 64; }
  int Decode(ThvStream& pcx, ThvMemoryStream& bmp) override;
};

// The BMP file of a supported PCX picture, positioned at its start; nullptr
// when the stream holds no such picture (another manufacturer byte, another
// kind, fewer than 70 bytes).  A damaged picture raises EStreamError.
std::unique_ptr<ThvMemoryStream> VlnConvertPcxToBmp(ThvStream& stream);

// The PCX picture class of the format rules: converts and hands the BMP
// file to the registered factory's bitmap; content it does not convert goes
// to the bitmap as it is (which refuses anything but a BMP file).
class TPCXBitmap : public TVlnGraphic {
 public:
  void LoadFromStream(ThvStream& stream) override;
  void SaveToStream(ThvStream& stream) override;
  bool Empty() const override { return !bitmap_ || bitmap_->Empty(); }
  std::unique_ptr<TVlnGraphic> Clone() const override;
  // The bitmap that holds the picture; nullptr before a load.
  TVlnGraphic* Bitmap() const { return bitmap_.get(); }
  // The first 70 header bytes of the last stream examined, and whether it
  // was a 256-colour picture.
  const std::array<uint8_t, kPcxKeptHeaderBytes>& Header() const { return header_; }
  bool Is256Colours() const { return colours256_; }

 private:
  std::unique_ptr<TVlnGraphic> bitmap_;
  std::array<uint8_t, kPcxKeptHeaderBytes> header_{};
  bool colours256_ = false;
};

// The graphic class that factories answer for kGraphicPcx.
const TVlnGraphicClass& VlnPcxGraphicClass();
