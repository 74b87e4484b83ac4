// A picture the print output hands to a renderer, decoded to a Qt image
// through the application's graphic factory: bitmaps, GIF, JPEG and PCX
// pictures as they are; metafiles, wave content and unknown kinds as the
// placeholder that names what cannot be shown.
#pragma once

#include <QImage>

#include "language/scripting/hvRenderer.h"

// A null image for an empty picture; damaged picture data raises the
// reader's exception.
QImage hvPictureImage(const ThvPicture& picture);
