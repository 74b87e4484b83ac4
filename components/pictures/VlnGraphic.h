// Pictures without a user-interface library: the components see graphics
// only through these abstract classes; the application registers the
// implementations (Qt) at start-up with VlnSetGraphicFactory, tests register
// their own.
//
// Invariants: a picture owns its graphic and takes copies, never the
// caller's object; without a registered factory no graphic can be made and
// the callers show nothing.
#pragma once

#include <memory>
#include <string>

#include "foundation/hvObject.h"
#include "foundation/hvStream.h"

class TVlnGraphic : public TObject {
 public:
  // Reads the picture from the stream's current position; errors of the
  // format propagate.
  virtual void LoadFromStream(ThvStream& stream) = 0;
  virtual void SaveToStream(ThvStream& stream) = 0;
  virtual bool Empty() const = 0;
  virtual std::unique_ptr<TVlnGraphic> Clone() const = 0;
};

// The factory of one kind of graphic (a "graphic class").
class TVlnGraphicClass {
 public:
  virtual ~TVlnGraphicClass() = default;
  virtual std::unique_ptr<TVlnGraphic> Create() const = 0;
};

// Names of the graphic classes the picture format rules use.
inline constexpr const char* kGraphicBitmap = "TBitmap";
inline constexpr const char* kGraphicMetafile = "TMetafile";
inline constexpr const char* kGraphicGif = "TGIFImage";
inline constexpr const char* kGraphicJpeg = "TJPEGImage";
inline constexpr const char* kGraphicPcx = "TPCXBitmap";

class TVlnGraphicFactory {
 public:
  virtual ~TVlnGraphicFactory() = default;
  // The class of the name, or nullptr when this factory has none.
  virtual const TVlnGraphicClass* ClassByName(const std::string& name) = 0;
  // A bitmap of 120 x 50 pixels, white, with the text (UTF-8) drawn in
  // black, word-wrapped into the rectangle (5, 5) - (115, 45).
  virtual std::unique_ptr<TVlnGraphic> CreatePlaceholder(const std::string& text) = 0;
};

// Not owned; nullptr takes the factory away.
void VlnSetGraphicFactory(TVlnGraphicFactory* factory);
TVlnGraphicFactory* VlnGraphicFactory();

// The picture object a control shows; it owns its graphic.
class TVlnPicture : public TObject {
 public:
  TVlnGraphic* Graphic() const { return graphic_.get(); }
  // A copy of the graphic; nullptr empties the picture.
  void SetGraphic(const TVlnGraphic* graphic) { graphic_ = graphic ? graphic->Clone() : nullptr; }

 private:
  std::unique_ptr<TVlnGraphic> graphic_;
};
