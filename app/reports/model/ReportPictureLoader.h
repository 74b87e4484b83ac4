// The picture of a blob-column picture view (TQelPictureView) for the
// current record, read through the blob picture provider so that the
// content code of the blob decides how it prints: bitmaps and JPEG pictures
// as they are, GIF pictures for the renderer to decode, a null blob as
// nothing, and everything else (PCX, sound, metafiles, which Linux cannot
// draw, unknown content) as the placeholder "Bildformat nicht druckbar".
#pragma once

#include <cstdint>
#include <string>

#include "components/base/DataSource.h"
#include "components/pictures/VlnBlobProvider.h"

extern const char* const kReportPictureNotPrintable;

struct ReportPicture {
  std::string Bytes;        // the picture file's bytes; empty: nothing
  uint8_t BlobType = 0;     // 0 bitmap (or GIF), 1 JPEG
  bool Unprintable = false;  // print the placeholder text instead
};

class ReportPictureLoader {
 public:
  ReportPictureLoader();
  ReportPictureLoader(const ReportPictureLoader&) = delete;
  ReportPictureLoader& operator=(const ReportPictureLoader&) = delete;

  // The first call binds the loader to the field's data set and name; a
  // view that a report reuses for other data sets keeps that first field.
  ReportPicture Load(TField& field);

 private:
  TDataSource source_;
  TVlnBlobProvider provider_;
  bool bound_ = false;
};
