// Pictures of the print output as Qt images (see hvPictureImage.h).
#include "app/print/hvPictureImage.h"

#include <cstdio>

#include "app/ui/QelGraphicFactory.h"
#include "components/pictures/PCXBitmap.h"
#include "components/pictures/VlnBlobProvider.h"
#include "foundation/hvMemoryStream.h"

namespace {

// Codes without a graphic class, 3 for wave content among them, give null, which sends the caller
// to the placeholder.
const char* ClassOfCode(int32_t code) {
  switch (code) {
    case 1: return kGraphicBitmap;
    case 4: return kGraphicMetafile;
    case 5: return kGraphicGif;
    case 6: return kGraphicJpeg;
    case 7: return kGraphicPcx;
    default: return nullptr;
  }
}

std::string PlaceholderText(int32_t code) {
  // Only wave content is named; any other code gets the general text for an unknown format.
  if (code != 3) return std::string("[") + kUnknownPictureFormat + "]";
  char text[128];
  std::snprintf(text, sizeof text, kCannotShowFormat, "Windows Wave");
  return std::string("[") + text + "]";
}

// A PCX picture is unwrapped to the bitmap it holds by a second call. A null pointer fails both
// casts and ends as a null image.
QImage ImageOf(const TVlnGraphic* graphic) {
  if (const auto* qt = dynamic_cast<const TQelGraphic*>(graphic)) return qt->Image();
  if (const auto* pcx = dynamic_cast<const TPCXBitmap*>(graphic)) return ImageOf(pcx->Bitmap());
  return QImage();
}

}  // namespace

QImage hvPictureImage(const ThvPicture& picture) {
  if (picture.Bytes.empty()) return QImage();
  // Has to come before the factory is fetched, so that the application's graphic classes are the
  // ones found.
  QelInstallGraphicFactory();
  TVlnGraphicFactory* factory = VlnGraphicFactory();
  const char* className = ClassOfCode(picture.Code);
  const TVlnGraphicClass* graphicClass = className ? factory->ClassByName(className) : nullptr;
  // Also taken when the code has a class name but the factory does not know it.
  if (graphicClass == nullptr) return ImageOf(factory->CreatePlaceholder(PlaceholderText(picture.Code)).get());
  std::unique_ptr<TVlnGraphic> graphic = graphicClass->Create();
  ThvMemoryStream stream;
  stream.Write(picture.Bytes.data(), static_cast<int32_t>(picture.Bytes.size()));
  // Writing leaves the stream at its end; without going back the graphic would find nothing to
  // read.
  stream.SetPosition(0);
  graphic->LoadFromStream(stream);
  return ImageOf(graphic.get());
}
