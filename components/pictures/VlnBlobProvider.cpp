// The blob picture provider, its field data link and the picture format
// rules (see VlnBlobProvider.h).
#include "components/pictures/VlnBlobProvider.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "foundation/hvMemory.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

// The lock guards both the rules and startupRegistered. It is not recursive, so no function may
// call another one here that takes it while holding it.
struct RuleList {
  std::mutex lock;
  std::vector<TImageFormatRule> rules;
  bool startupRegistered = false;
};

// Created on first use with the rules every program has.
RuleList& Rules() {
  static RuleList list;
  static std::once_flag once;
  // call_once fills the list before the first caller gets the reference, so these rules stand
  // ahead of any registered later and win over them.
  std::call_once(once, [] {
    list.rules.push_back({0x0000FFFF, 0x00004D42, "bmp", "Windows Bitmap", 1, kGraphicBitmap});
    list.rules.push_back({0xFFFFFFFF, 0x9AC6CDD7, "wmf", "Windows Meta File", 4, kGraphicMetafile});
    // With an empty class name DetectFormat shows a placeholder for this content, but still takes
    // over the rule's code, extension and description.
    list.rules.push_back({0xFFFFFFFF, 0x46464952, "wav", "Windows Wave", 3, ""});
  });
  return list;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The whole stream from its start.
std::unique_ptr<ThvMemoryStream> CopyOf(ThvStream& stream) {
  auto copy = std::make_unique<ThvMemoryStream>();
  // Rewinding first makes the copy independent of how far the caller has read. The source is left
  // after the copied bytes, so a caller that reads it again must rewind it.
  stream.SetPosition(0);
  const int64_t size = stream.GetSize();
  if (size > 0) copy->CopyFrom(stream, size);
  copy->SetPosition(0);
  return copy;
}

// True when the file lies inside the folder's tree.
bool InsideFolder(const std::string& file, const std::string& folder) {
  // Paths are compared component by component, not as text: /data/db2/x.bmp does not count as
  // inside /data/db. Paths that cannot be resolved count as outside.
  if (folder.empty()) return false;
  std::error_code error;
  const std::filesystem::path f = std::filesystem::weakly_canonical(file, error);
  if (error) return false;
  const std::filesystem::path d = std::filesystem::weakly_canonical(folder, error);
  if (error) return false;
  auto fi = f.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
    if (di->empty()) continue;  // a trailing separator
    if (fi == f.end() || *fi != *di) return false;
  }
  // Something must be left after the folder's own components, so the folder itself is not inside
  // itself.
  return fi != f.end();
}

}  // namespace

void VlnRegisterImageFormat(uint32_t mask, uint32_t value, const std::string& graphicClass, uint8_t code,
                            const std::string& description, const std::string& extension) {
  RuleList& list = Rules();
  std::lock_guard<std::mutex> guard(list.lock);
  // A value with bits outside the mask could not match, because the lookup masks the content's
  // bytes before comparing.
  list.rules.push_back({mask, value, Lower(extension), description, code, graphicClass});
}

void VlnRegisterStartupImageFormats() {
  {
    // The inner block releases the lock before the registrations below, which take the same lock
    // themselves and would otherwise deadlock.
    RuleList& list = Rules();
    std::lock_guard<std::mutex> guard(list.lock);
    if (list.startupRegistered) return;
    list.startupRegistered = true;
  }
  VlnRegisterImageFormat(0xFFFFFFFF, 0x38464947, kGraphicGif, 5, "Compuserve ", "gif");
  VlnRegisterImageFormat(0x0000FFFF, 0x0000D8FF, kGraphicJpeg, 6, "JPEG", "jpg");
  VlnRegisterImageFormat(0x000000FF, 0x0000000A, kGraphicPcx, 2, "PCX", "pcx");
}

bool VlnFindImageFormat(uint32_t firstBytes, TImageFormatRule& rule) {
  RuleList& list = Rules();
  std::lock_guard<std::mutex> guard(list.lock);
  for (const TImageFormatRule& candidate : list.rules) {
    // Content starting FF D8 FF E0 arrives as 0xE0FFD8FF; masked with 0x0000FFFF it gives
    // 0x0000D8FF, the JPEG rule. Without a match the caller's rule is left untouched.
    if ((firstBytes & candidate.mask) != candidate.value) continue;
    rule = candidate;
    return true;
  }
  return false;
}

// ==============================================================================
// Field data link
// ==============================================================================

void TVlnFieldDataLink::SetFieldName(const std::string& name) {
  if (name == fieldName_) return;
  fieldName_ = name;
  UpdateField();
  // The new field's content is shown at once.
  if (Active()) RecordChanged(nullptr);
}

void TVlnFieldDataLink::UpdateField() {
  // The pointer is dropped first, so an inactive link, an empty name or a missing data set leaves
  // no field from before.
  field_ = nullptr;
  if (Active() && !fieldName_.empty() && DataSet() != nullptr) field_ = DataSet()->FieldByName(fieldName_);
}

void TVlnFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange();
}

void TVlnFieldDataLink::RecordChanged(TField* field) {
  // A null field stands for the whole record; a change to some other field is ignored.
  if (field != nullptr && field != field_) return;
  if (OnDataChange) OnDataChange();
  // What the handler has just read replaces the pending content, so there is nothing left to write
  // back.
  Modified = false;
}

void TVlnFieldDataLink::UpdateData() {
  // Modified is set by the two load methods. If the handler throws, the flag stays set, as the
  // line that clears it is not reached.
  if (Modified && field_ != nullptr && OnUpdateData) OnUpdateData();
  Modified = false;
}

// ==============================================================================
// Provider
// ==============================================================================

TVlnBlobProvider::TVlnBlobProvider(TComponent* owner) : TComponent(owner), dataLink_(this) {
  dataLink_.OnActiveChange = [this] { DataChanged(); };
  dataLink_.OnDataChange = [this] { DataChanged(); };
  dataLink_.OnUpdateData = [this] { SaveToField(); };
}

TVlnBlobProvider::~TVlnBlobProvider() {
  // Detaching the source can call back into DataChanged, which does nothing once csDestroying is
  // set; therefore this comes before the detaching.
  BeginDestroy();
  dataLink_.SetDataSource(nullptr);
}

void TVlnBlobProvider::SetDataSource(TDataSource* source) {
  // While the component is loading, a source that is already set is kept.
  if ((ComponentState() & csLoading) != 0 && dataLink_.DataSource() != nullptr) return;
  dataLink_.SetDataSource(source);
}

void TVlnBlobProvider::SetFieldName(const std::string& name) { dataLink_.SetFieldName(name); }

void TVlnBlobProvider::SetPicture(TVlnPicture* picture) {
  if (picture == picture_) return;
  picture_ = picture;
  ReadField();
}

void TVlnBlobProvider::DataChanged() {
  if ((ComponentState() & csDestroying) == 0) ReadField();
}

// Resets linkFile_ too, so callers must set the link after their last call to Clear or
// DetectFormat. The field link's Modified flag is not touched.
void TVlnBlobProvider::Clear() {
  if (picture_) picture_->SetGraphic(nullptr);
  content_.reset();
  raw_ = false;
  linkFile_.clear();
  formatCode_ = 0;
  extension_.clear();
  description_.clear();
  size_ = 0;
}

void TVlnBlobProvider::Show(std::unique_ptr<TVlnGraphic> graphic) {
  // The graphic is destroyed when this method returns, so SetGraphic must not hold on to the
  // pointer.
  if (picture_ && graphic) picture_->SetGraphic(graphic.get());
}

void TVlnBlobProvider::ShowPlaceholder(const std::string& message) {
  TVlnGraphicFactory* factory = VlnGraphicFactory();
  if (factory) Show(factory->CreatePlaceholder("[" + message + "]"));
}

// DetectFormat has already stored the bytes in content_; the flag just makes RawData() hand them
// out.
void TVlnBlobProvider::KeepRaw(ThvStream&) { raw_ = true; }

void TVlnBlobProvider::DetectFormat(ThvStream& stream) {
  Clear();
  stream.SetPosition(0);
  uint8_t head[4] = {};
  // Content under four bytes cannot be recognised and leaves the provider cleared, with size 0 and
  // no content.
  if (stream.Read(head, 4) != 4) return;
  const uint32_t marker = static_cast<uint32_t>(ThvMemory::ReadInteger(head, 0));
  std::unique_ptr<TVlnGraphic> given;
  // The handler is asked before the rules are searched, but its graphic is used only if a rule
  // with a class name matches and a picture is set.
  if (OnReadGraphic) OnReadGraphic(static_cast<int32_t>(marker), given);
  TImageFormatRule rule;
  const bool found = VlnFindImageFormat(marker, rule);
  content_ = CopyOf(stream);
  // CopyOf has moved the stream to its end, and LoadFromStream below needs it at the start.
  stream.SetPosition(0);
  if (!found) {
    ShowPlaceholder(kUnknownPictureFormat);
    KeepRaw(stream);
  } else {
    TVlnGraphicFactory* factory = VlnGraphicFactory();
    const TVlnGraphicClass* graphicClass =
        rule.graphicClass.empty() || !factory ? nullptr : factory->ClassByName(rule.graphicClass);
    if (rule.graphicClass.empty()) {
      const std::string pattern = kCannotShowFormat;
      const size_t at = pattern.find("%s");
      // For a wave the text becomes "Windows Wave kann nicht dargestellt werden". The pattern has
      // to contain %s.
      ShowPlaceholder(pattern.substr(0, at) + rule.description + pattern.substr(at + 2));
      KeepRaw(stream);
    } else if (picture_ && (given || graphicClass)) {
      std::unique_ptr<TVlnGraphic> graphic = std::move(given);
      if (!graphic) {
        graphic = graphicClass->Create();
        graphic->LoadFromStream(stream);
      }
      Show(std::move(graphic));
    } else {
      KeepRaw(stream);
    }
    formatCode_ = rule.code;
    extension_ = rule.extension;
    description_ = rule.description;
  }
  size_ = stream.GetSize();
}

bool TVlnBlobProvider::Editable() {
  TDataSet* dataSet = dataLink_.DataSet();
  // An open data set is enough here; the load methods ask for edit mode themselves through
  // dataLink_.Edit().
  return dataSet != nullptr && dataSet->Active();
}

void TVlnBlobProvider::ReadField() {
  TDataSet* dataSet = dataLink_.DataSet();
  // Without an open data set and a field name it returns before Clear, so the picture and content
  // shown last remain.
  if (!dataSet || FieldName().empty() || !dataSet->Active()) return;
  Clear();
  TField* field = dataSet->FieldByName(FieldName());
  std::unique_ptr<ThvStream> stream(dataSet->CreateBlobStream(*field, bmRead));
  if (stream) DetectFormat(*stream);
  stream.reset();
  auto* linked = dynamic_cast<IVlnLinkedBlobs*>(dataSet);
  // Must follow DetectFormat, which clears linkFile_. With the name remembered, a later save
  // writes the link again and not the content.
  linkFile_ = linked ? linked->GetLinkedBlobFileName(*field) : std::string();
}

void TVlnBlobProvider::SaveToField() {
  if (!Editable()) return;
  TDataSet* dataSet = dataLink_.DataSet();
  TField* field = dataLink_.Field() ? dataLink_.Field() : dataSet->FieldByName(FieldName());
  if (linkFile_.empty()) {
    std::unique_ptr<ThvStream> stream(dataSet->CreateBlobStream(*field, bmWrite));
    if (!stream) return;
    if (auto* coded = dynamic_cast<IVlnContentCodedStream*>(stream.get())) coded->SetContentCode(formatCode_, 1);
    // The kept bytes take precedence over the picture, which may hold a placeholder or a converted
    // image. The graphic is saved only when there is no content.
    if (content_) {
      content_->SetPosition(0);
      if (content_->GetSize() > 0) stream->CopyFrom(*content_, content_->GetSize());
    } else if (picture_ && picture_->Graphic()) {
      picture_->Graphic()->SaveToStream(*stream);
    }
    return;
  }
  auto* linked = dynamic_cast<IVlnLinkedBlobs*>(dataSet);
  if (!linked) throw EDatabaseError(std::string("Cannot link blobs to non-VorlaneDB tables"));
  linked->LinkBlobFile(*field, linkFile_);
}

void TVlnBlobProvider::LoadFromStream(ThvStream& stream) {
  dataLink_.Edit();
  Clear();
  DetectFormat(stream);
  // Set last, so that a load that throws does not mark the field as changed.
  dataLink_.Modified = true;
}

void TVlnBlobProvider::LoadFromFile(const std::string& fileName) {
  dataLink_.Edit();
  Clear();
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EDatabaseError("Cannot open file \"" + fileName + "\"");
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ThvMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  // DetectFormat rewinds the stream itself, so the position after writing does not matter. It also
  // calls Clear, which is why linkFile_ is assigned below and not earlier.
  DetectFormat(stream);
  // The engine's linked-file resolver follows links inside the database's
  // folder tree only: a file elsewhere is embedded.
  auto* linked = dynamic_cast<IVlnLinkedBlobs*>(dataLink_.DataSet());
  if (!linked || InsideFolder(fileName, linked->DatabaseFolder())) linkFile_ = fileName;
  dataLink_.Modified = true;
}
