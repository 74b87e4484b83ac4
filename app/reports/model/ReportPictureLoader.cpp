/*
 * Binds a blob picture provider to a field on the first Load, then rereads the current record
 * through it on each call and sorts the content by the provider's format code.
 */
#include "app/reports/model/ReportPictureLoader.h"

#include "components/base/DataSet.h"
#include "components/base/Fields.h"

const char* const kReportPictureNotPrintable = "Bildformat nicht druckbar";

ReportPictureLoader::ReportPictureLoader() = default;

ReportPicture ReportPictureLoader::Load(TField& field) {
  if (!bound_) {
    source_.SetDataSet(field.DataSet());
    provider_.SetDataSource(&source_);
    provider_.SetFieldName(field.FieldName());
    bound_ = true;
  }
  provider_.ReadField();
  ReportPicture picture;
  auto rawBytes = [&] {
    ThvMemoryStream* raw = provider_.RawData();
    if (!raw || raw->GetSize() <= 0) return std::string();
    return std::string(reinterpret_cast<const char*>(raw->Memory()), static_cast<size_t>(raw->GetSize()));
  };
  // Looked up through the bound source, so the null test below concerns the first field even when
  // another is passed.
  TField* bound = source_.DataSet() ? source_.DataSet()->FieldByName(provider_.FieldName()) : nullptr;
  switch (provider_.FormatCode()) {
    case 1:  // bitmap
      picture.Bytes = rawBytes();
      return picture;
    case 6:  // JPEG
      picture.Bytes = rawBytes();
      picture.BlobType = 1;
      return picture;
    case 5:  // GIF
      picture.Bytes = rawBytes();
      return picture;
    default:
      break;
  }
  // A null blob also ends up here; it prints nothing, while other content gets the placeholder.
  if (!bound || bound->IsNull()) return picture;
  picture.Unprintable = true;
  return picture;
}
