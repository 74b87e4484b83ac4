// The blob picture provider (TVlnBlobProvider): turns the content of one
// blob field of a data set into a picture and writes pictures and other
// content back; the picture format rules (TImageFormatRule) that recognise
// content by its first four bytes; the field data link that binds the
// provider to its field (TVlnFieldDataLink).
//
// Invariants:
// - The rule list is process-wide and only grows; it starts with the
//   bitmap, metafile and wave rules, VlnRegisterStartupImageFormats adds
//   GIF, JPEG and PCX once.  The first rule that matches wins.
// - Unknown content and content that cannot be shown are never an error:
//   they are kept byte for byte as raw data and written back unchanged;
//   a placeholder picture tells the user why nothing is shown.
// - Every content read or loaded is kept as it came (Content), shown or
//   not, and is what goes back into the field: a PCX picture is stored as
//   PCX, not as the bitmap it was converted into for showing.
// - Graphics come from the registered factory (VlnGraphic.h); without one,
//   or without a picture object, content is kept as raw data only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "components/base/Component.h"
#include "components/base/DataSource.h"
#include "components/dataset/VlnBlobInterfaces.h"
#include "components/pictures/VlnGraphic.h"
#include "foundation/hvMemoryStream.h"

struct TImageFormatRule {
  uint32_t mask = 0;
  uint32_t value = 0;
  std::string extension;    // lower case, without the dot
  std::string description;  // UTF-8
  uint8_t code = 0;
  std::string graphicClass;  // empty: held as raw data, not shown
};

void VlnRegisterImageFormat(uint32_t mask, uint32_t value, const std::string& graphicClass, uint8_t code,
                            const std::string& description, const std::string& extension);
// The GIF, JPEG and PCX rules, as the program registers them at start-up;
// a second call adds nothing.
void VlnRegisterStartupImageFormats();
// A copy of the first rule whose mask and value match the four bytes
// (little-endian); false when none does.
bool VlnFindImageFormat(uint32_t firstBytes, TImageFormatRule& rule);

class TVlnBlobProvider;

class TVlnFieldDataLink : public TDataLink {
 public:
  explicit TVlnFieldDataLink(TVlnBlobProvider* provider) : provider_(provider) {}

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name);
  TField* Field() const { return field_; }
  TVlnBlobProvider* Provider() const { return provider_; }
  bool Modified = false;

  std::function<void()> OnActiveChange;
  std::function<void()> OnDataChange;
  std::function<void()> OnUpdateData;

 protected:
  void ActiveChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();

  TVlnBlobProvider* provider_;
  std::string fieldName_;
  TField* field_ = nullptr;
};

// Placeholder texts, inside the brackets.
inline constexpr const char* kUnknownPictureFormat = "Unbekanntes Bildformat";
inline constexpr const char* kCannotShowFormat = "%s kann nicht dargestellt werden";

class TVlnBlobProvider : public TComponent {
 public:
  explicit TVlnBlobProvider(TComponent* owner = nullptr);
  ~TVlnBlobProvider() override;

  TDataSource* DataSource() const { return dataLink_.DataSource(); }
  void SetDataSource(TDataSource* source);
  const std::string& FieldName() const { return dataLink_.FieldName(); }
  void SetFieldName(const std::string& name);
  TVlnPicture* GetPicture() const { return picture_; }
  // Not owned; a different picture reads the field again.
  void SetPicture(TVlnPicture* picture);

  int64_t GetSize() const { return size_; }
  bool IsEmbedded() const { return linkFile_.empty(); }
  uint8_t FormatCode() const { return formatCode_; }
  const std::string& Extension() const { return extension_; }
  const std::string& Description() const { return description_; }
  const std::string& LinkFile() const { return linkFile_; }
  // The whole content when it is not shown as a picture; nullptr otherwise.
  ThvMemoryStream* RawData() const { return raw_ ? content_.get() : nullptr; }
  // The whole content as read or loaded, whatever its kind; nullptr when
  // there is none (nothing read yet, fewer than four bytes, cleared).
  ThvMemoryStream* Content() const { return content_.get(); }
  TVlnFieldDataLink& DataLink() { return dataLink_; }

  void ReadField();
  void SaveToField();
  void DetectFormat(ThvStream& stream);
  void LoadFromStream(ThvStream& stream);
  // The file is linked when the data set links blobs and the file lies in
  // the database's folder tree; any other file is embedded.
  void LoadFromFile(const std::string& fileName);

  // With the first four bytes and an empty graphic; a graphic the handler
  // gives is shown in place of the one the rule would load.
  std::function<void(int32_t marker, std::unique_ptr<TVlnGraphic>& graphic)> OnReadGraphic;
  std::function<void(int32_t marker)> OnUnknownFormat;

 private:
  void Clear();
  void DataChanged();
  void Show(std::unique_ptr<TVlnGraphic> graphic);
  void ShowPlaceholder(const std::string& message);
  void KeepRaw(ThvStream& stream);
  bool Editable();

  TVlnFieldDataLink dataLink_;
  TVlnPicture* picture_ = nullptr;
  uint8_t formatCode_ = 0;
  int64_t size_ = 0;
  std::string extension_;
  std::string description_;
  std::unique_ptr<ThvMemoryStream> content_;
  bool raw_ = false;  // the content is not shown as a picture
  std::string linkFile_;
};
