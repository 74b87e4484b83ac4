// Where an embedded picture ends.  A form stream holds each picture's file
// image directly followed by more fields, so the reader must take exactly
// the image: a BMP by the size in its file header, a GIF by its blocks up
// to the trailer, a JPEG by its markers up to EOI (stepping over the
// entropy-coded data), a Windows metafile by the size in its header (after
// the 22-byte placeable header when there is one).  Nothing is decoded; the
// bytes are kept as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/hvStream.h"

// The length of the image at the start of `bytes`, or 0 when its end is not
// found within them.
size_t QelBmpImageLength(std::string_view bytes);
size_t QelGifImageLength(std::string_view bytes);
size_t QelJpegImageLength(std::string_view bytes);
size_t QelWmfImageLength(std::string_view bytes);

// The length for a format name ("bmp", "gif", "jpg", "wmf"); 0 for another.
size_t QelPictureImageLength(const std::string& format, std::string_view bytes);

// Reads the image of that format from the stream's position.  Raises
// EStreamError when its end is not found before the stream's end.
std::string QelReadPictureImage(ThvStream& s, const std::string& format);
