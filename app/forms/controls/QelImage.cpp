// The image control; see QelImage.h.
#include "app/forms/controls/QelImage.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/forms/controls/QelColors.h"
#include "app/forms/controls/QelInputControl.h"
#include "app/forms/controls/QelPictureOptionDialog.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/ui/QelFileFilter.h"
#include "app/ui/QelGraphicFactory.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelSoundPlayer.h"
#include "app/ui/VlnBlobInfoForm.h"
#include "components/dataset/VlnDataSet.h"
#include "components/pictures/PCXBitmap.h"
#include "components/pictures/VlnWaveReader.h"
#include "components/table/VlnTable.h"
#include "foundation/hvCodePage.h"

namespace {

// Shows a picture, or holds a sound, that comes either from a data field or from a logo's own
// bytes or file; the field name decides which. Content passes through provider_, which detects its
// format and fills picture_, and paintEvent draws from there. A field is read when the data link
// reports a change; menu commands go the other way, putting the data set into edit mode before
// they give the provider new content. Errors of commands are caught in RunCommand and those of
// field reads in ReadFieldSafely, while script calls hand back a status.
constexpr int16_t kMemberFileName = 16;
constexpr int16_t kStatusLoadFailed = -37;
// Index 0 is the name for ismNormal, index 1 the one for other modes; GetPropertyValue and
// SetPropertyValue depend on this order.
const char* const kShowNames[] = {"Original", "SeitenAnpassen"};
const char* const kActionNames[] = {"Makro", "URL"};
const char* const kLoadFilter = "(*.gif;*.jpg;*.jpeg;*.bmp;*.wmf;*.wav)|*.gif;*.jpg;*.jpeg;*.bmp;*.wmf;*.wav";
const char* const kCannotLoad = "Bild %s kann nicht geladen werden.\r\n";
const char* const kUnknownFileFormat = "Unbekanntes Dateiformat ";
const char* const kWaveMime = "audio/wav";
const char* const kMetafileMime = "image/wmf";

bool ReadFile(const std::string& name, std::string& bytes) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string StreamBytes(ThvMemoryStream* stream) {
  if (stream == nullptr || stream->GetSize() <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(stream->Memory()), static_cast<size_t>(stream->GetSize()));
}

void Fill(ThvMemoryStream& stream, const std::string& bytes) {
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Back to the start, or a reader would begin behind the bytes just written.
  stream.SetPosition(0);
}

std::string CannotLoad(const std::string& file, const std::string& reason) {
  std::string text = kCannotLoad;
  text.replace(text.find("%s"), 2, file);
  return text + reason;
}

// A sound that plays: a RIFF/WAVE PCM image whose chunks lie inside it.
bool PlayableWave(const std::string& bytes) {
  TVlnWave wave;
  return VlnReadWave(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), wave);
}

}  // namespace

// The filter is a caption and a pattern joined by a bar, and the extension keeps its dot. Code 6
// offers two patterns but one default extension, .jpg; a code outside 1 to 6 empties both strings,
// and SaveToFileCommand then shows its dialog without a filter.
void QelImageSaveFilter(uint8_t code, std::string& filter, std::string& extension) {
  switch (code) {
    case 1: filter = "Bitmap (*.bmp)|*.bmp"; extension = ".bmp"; break;
    case 2: filter = "Paintbrush (*.pcx)|*.pcx"; extension = ".pcx"; break;
    case 3: filter = "Wave (*.wav)|*.wav"; extension = ".wav"; break;
    case 4: filter = "Metafiles (*.wmf)|*.wmf"; extension = ".wmf"; break;
    case 5: filter = "GIF (*.gif)|*.gif"; extension = ".gif"; break;
    case 6: filter = "JPEG (*.jpg)|*.jpg|JPEG (*.jpeg)|*.jpeg"; extension = ".jpg"; break;
    default: filter.clear(); extension.clear(); break;
  }
}

// A PCX graphic holds its bitmap inside, so it is unwrapped before the second cast. Null or
// another kind of graphic gives a null image, which paintEvent skips.
QImage QelGraphicImage(const TVlnGraphic* graphic) {
  if (const auto* pcx = dynamic_cast<const TPCXBitmap*>(graphic)) graphic = pcx->Bitmap();
  if (const auto* qt = dynamic_cast<const TQelGraphic*>(graphic)) return qt->Image();
  return QImage();
}

TQelImage::TQelImage(const TQelControlRequest& request) : TQelControlBase<QFrame>(request.Owner, request.Parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  provider_.SetPicture(&picture_);
  // The provider's own reading lets a damaged picture's error out of the
  // data set's scrolling; the control reads and reports it instead.
  provider_.DataLink().OnDataChange = [this] { ReadFieldSafely(); };
  provider_.DataLink().OnActiveChange = [this] { ReadFieldSafely(); };
  SetFrameType(ftStandard);
  BuildPopup();
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    UpdateCommands();
    popup_->popup(mapToGlobal(at));
  });
  OnPlayWave = [](const std::vector<uint8_t>& wave) { QelSoundPlayer().PlayWave(wave, false); };
  // Connected last, so a field read that this sets off finds the picture, the callbacks and the
  // menu in place.
  if (request.Source != nullptr) provider_.SetDataSource(request.Source);
}

// The source is let go first, so no data event can read into the picture while the control is
// being taken down.
TQelImage::~TQelImage() {
  provider_.SetDataSource(nullptr);
  provider_.SetPicture(nullptr);
}

QWidget* TQelImage::Clone(IQelFormHost* owner) { return QelCloneControl(*this, owner, parentWidget()); }

// A control bound to a field is saved as a picture field, one without as a logo; WriteProperties
// uses this to notice a change of kind.
std::unique_ptr<TQelMaskElement> TQelImage::CreateMaskElement() {
  if (!DataField().empty()) return std::make_unique<TQelPictureField>();
  return std::make_unique<TQelLogoField>();
}

void TQelImage::SetFrameType(TQelFrameType value) {
  frameType_ = value;
  switch (value) {
    case ftNone: case ftUltraFlat: case ftUnderline: setFrameStyle(QFrame::NoFrame); break;
    case ftThin: setFrameStyle(QFrame::Box | QFrame::Plain); setLineWidth(1); break;
    case ftThick: setFrameStyle(QFrame::Panel | QFrame::Sunken); setLineWidth(2); break;
    case ftFlat: setFrameStyle(QFrame::Panel | QFrame::Plain); setLineWidth(1); break;
    default: setFrameStyle(QFrame::StyledPanel | QFrame::Sunken); setLineWidth(1); break;
  }
  update();
}

// Joins the table name, without folder and extension, to the field: Kunden.dat and Foto give
// Kunden.Foto. The name stays empty without a field, a data source or an engine table.
void TQelImage::GetQualifiedFieldName(std::string& name) {
  name.clear();
  if (DataField().empty() || provider_.DataSource() == nullptr) return;
  auto* table = dynamic_cast<VlnDataSet::TVlnTable*>(provider_.DataSource()->DataSet());
  if (table == nullptr) return;
  name = std::filesystem::path(table->TableName()).stem().string() + "." + DataField();
}

// Field and file exclude each other, so a field name drops the file name and the old picture. That
// happens before the provider learns the name, so a picture it reads then is not wiped. The menu
// is attached for bound controls.
void TQelImage::SetDataField(const std::string& name) {
  if (!name.empty()) {
    ClearPicture();
    fileName_.clear();
  }
  provider_.SetFieldName(name);
  AttachPopup(!name.empty());
}

// Stores the name without loading the file; LoadLogoFile does that. A name given to a bound
// control unbinds it from its field first.
void TQelImage::SetFileName(const std::string& name) {
  if (!name.empty() && !DataField().empty()) SetDataField(std::string());
  fileName_ = name;
}

void TQelImage::SetShowMode(TQelImageShowMode value) {
  proportional_ = value != ismNormal;
  update();
}

void TQelImage::SetStretchOption(bool value) {
  stretch_ = value;
  if (QAction* action = CommandAction(TQelImageCommand::Stretch)) action->setChecked(value);
  update();
}

QImage TQelImage::ShownImage() const { return QelGraphicImage(picture_.Graphic()); }

bool TQelImage::HasPicture() const { return picture_.Graphic() != nullptr && !picture_.Graphic()->Empty(); }

// Drops the graphic alone: the provider is not told, so code that takes the provider's bytes for a
// shown picture has to ask HasPicture too.
void TQelImage::ClearPicture() {
  picture_.SetGraphic(nullptr);
  update();
}

// Shows the bytes without putting the data set into edit mode. False means the reader threw or the
// format stayed unknown, code 0; the control is left empty then and the reason goes to error,
// which may be null.
bool TQelImage::LoadPictureBytes(const std::string& bytes, std::string* error) {
  ThvMemoryStream stream;
  Fill(stream, bytes);
  try {
    provider_.DetectFormat(stream);
  } catch (const std::exception& e) {
    ClearPicture();
    if (error) *error = e.what();
    return false;
  }
  update();
  if (provider_.FormatCode() == 0) {
    ClearPicture();
    if (error) *error = kUnknownPictureFormat;
    return false;
  }
  return true;
}

// A missing file empties the control without an error; a file that is there but cannot be read or
// shown throws.
void TQelImage::LoadLogoFile(const std::string& fileName) {
  std::error_code missing;
  if (!std::filesystem::is_regular_file(fileName, missing)) {
    ClearPicture();
    return;
  }
  // error starts with the reason for a failed read; LoadPictureBytes overwrites it if it is the
  // one that fails.
  std::string bytes, error = "Die Datei kann nicht gelesen werden.";
  if (!ReadFile(fileName, bytes) || !LoadPictureBytes(bytes, &error)) throw EQelImage(CannotLoad(fileName, error));
}

// A damaged picture is reported once, however often the link asks for it again in a row. The hash
// of the last reported content is kept, and a good read clears the mark: going from a damaged
// record to a good one and back reports the damage anew.
void TQelImage::ReadFieldSafely() {
  try {
    provider_.ReadField();
    damageReported_ = false;
  } catch (const std::exception& e) {
    ClearPicture();
    const size_t damage = std::hash<std::string>()(StreamBytes(provider_.Content()));
    if (damageReported_ && damage == reportedDamage_) return;
    // Marked before the message opens, so a repeated read while it is up does not open another.
    damageReported_ = true;
    reportedDamage_ = damage;
    QelShowError(this, QString::fromUtf8(e.what()));
  }
  update();
}

// ---- element mapping

void TQelImage::ReadProperties(const TQelMaskElement& element) {
  ReadCommonProperties(*this, element);
  SetFontNo(element.FontNo);
  bool parent = false;
  SetColor(ColorFromElement(element.Color, parent));
  if (const auto* field = dynamic_cast<const TQelPictureField*>(&element)) {
    SetDataField(field->DataField);
    enableNewOnly_ = field->EnableNewOnly != 0;
    enableCondition_ = field->EnableCondition;
    SetShowMode(static_cast<TQelImageShowMode>(field->ShowMode));
    allowExport_ = field->AllowExport != 0;
    onChange_ = field->OnChangeAction.Text;
    onDblClick_ = field->OnDblClickAction.Text;
    onEnter_ = field->OnEnterAction.Text;
    onExit_ = field->OnExitAction.Text;
    const int32_t kind = field->ClickAction.Kind;
    // Kinds 1 (macro) and 2 (URL) carry a click text; with another kind the text is dropped and
    // the action type becomes macro.
    onClick_ = kind == 1 || kind == 2 ? field->ClickAction.Text : std::string();
    actionType_ = kind == 2 ? atUrl : atMacro;
  } else if (const auto* logo = dynamic_cast<const TQelLogoField*>(&element)) {
    SetShowMode(static_cast<TQelImageShowMode>(logo->ShowMode));
    onClick_ = logo->Action.Text;
    actionType_ = logo->Action.Kind == 2 ? atUrl : atMacro;
    embedded_ = logo->Embedded;
    // An embedded logo brings its bytes with it and needs no file name; otherwise the file is
    // loaded now, and LoadLogoFile may throw out of here.
    if (logo->Embedded) {
      fileName_.clear();
      if (logo->Picture) LoadPictureBytes(logo->Picture->Image);
    } else {
      fileName_ = logo->FileName;
      if (!fileName_.empty()) LoadLogoFile(fileName_);
    }
  }
  if (!onClick_.empty()) setCursor(Qt::PointingHandCursor);
}

void TQelImage::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  std::unique_ptr<TQelMaskElement> wanted = CreateMaskElement();
  // An element of the right kind is kept, so values not written below survive; one of the wrong
  // kind, as after binding a logo to a field, is replaced.
  if (!element || element->TypeCode != wanted->TypeCode) element = std::move(wanted);
  WriteCommonProperties(*element, *this);
  element->FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  element->Color = ColorToElement(GetColor(), false);
  if (auto* field = dynamic_cast<TQelPictureField*>(element.get())) {
    field->DataField = DataField();
    field->Subtype = 1;
    field->EnableNewOnly = enableNewOnly_ ? -1 : 0;
    field->EnableCondition = enableCondition_;
    field->ShowMode = static_cast<int16_t>(ShowMode());
    field->AllowExport = allowExport_ ? 1 : 0;
    // Empty text gives kind 0, other text kind 1. The click action keeps its kind, 1 or 2, even
    // without text, so the chosen type is not lost.
    auto action = [](const std::string& text) { return TQelMaskAction{text.empty() ? 0 : 1, text}; };
    field->OnChangeAction = action(onChange_);
    field->OnDblClickAction = action(onDblClick_);
    field->OnEnterAction = action(onEnter_);
    field->OnExitAction = action(onExit_);
    field->ClickAction = {actionType_ == atUrl ? 2 : 1, onClick_};
  } else if (auto* logo = dynamic_cast<TQelLogoField*>(element.get())) {
    logo->Embedded = embedded_;
    logo->ShowMode = static_cast<int16_t>(ShowMode());
    logo->Action = {actionType_ == atUrl ? 2 : 1, onClick_};
    // Dropped first, so a logo that now refers to a file does not keep its old embedded picture.
    logo->Picture.reset();
    if (embedded_) {
      logo->FileName.clear();
      const std::string bytes = StreamBytes(provider_.Content());
      if (!bytes.empty() && HasPicture())
        logo->Picture = std::make_unique<TQelPicture>(TQelPicture{provider_.Extension(), bytes});
    } else {
      logo->FileName = fileName_;
    }
  }
}

// ---- drawing

void TQelImage::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  const QImage image = ShownImage();
  if (image.isNull()) return;
  QPainter painter(this);
  const QRect area = contentsRect();
  // A picture in its own size can be larger than the area and would paint over the frame.
  painter.setClipRect(area);
  QRect target(QPoint(0, 0), image.size());
  // Stretch wins over proportional. Proportional keeps the ratio: 200 x 100 in an area of 100 x
  // 100 becomes 100 x 50, centred, and a smaller picture is enlarged the same way.
  if (stretch_) {
    target = area;
  } else if (proportional_) {
    target.setSize(image.size().scaled(area.size(), Qt::KeepAspectRatio));
    target.moveCenter(area.center());
  } else {
    target.moveCenter(area.center());
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform, stretch_ || proportional_);
  painter.drawImage(target, image);
}

// ---- pop-up menu and commands

void TQelImage::BuildPopup() {
  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("ImagePopup"));
  // CommandAction uses the command's enum value as index into actions_, so this order must be that
  // of TQelImageCommand. Separators are not put into actions_ and do not shift it.
  struct Item {
    const char* caption;
    TQelImageCommand command;
    bool separatorBefore;
  } const items[] = {
      {"Ausschneiden", TQelImageCommand::Cut, false},
      {"Kopieren", TQelImageCommand::Copy, false},
      {"Einfügen", TQelImageCommand::Paste, false},
      {"Löschen", TQelImageCommand::Delete, false},
      {"Bild/Sound &laden...", TQelImageCommand::Load, true},
      {"Bild/Sound &speichern...", TQelImageCommand::Save, false},
      {"&Info", TQelImageCommand::Info, true},
      {"Sound &abspielen", TQelImageCommand::Play, false},
      {"Größe a&npassen", TQelImageCommand::Stretch, false},
  };
  for (const Item& item : items) {
    if (item.separatorBefore) popup_->addSeparator();
    QAction* action = popup_->addAction(QString::fromUtf8(item.caption));
    const TQelImageCommand command = item.command;
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    actions_.push_back(action);
  }
  CommandAction(TQelImageCommand::Stretch)->setCheckable(true);
  connect(popup_, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
  AttachPopup(false);
}

void TQelImage::AttachPopup(bool attach) {
  setContextMenuPolicy(attach ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

QAction* TQelImage::CommandAction(TQelImageCommand command) const {
  const size_t index = static_cast<size_t>(command);
  return index < actions_.size() ? actions_[index] : nullptr;
}

bool TQelImage::SourceAllowsEditing() {
  TDataSource* source = provider_.DataSource();
  return source == nullptr || source->AutoEdit;
}

bool TQelImage::DataSetInserting() {
  TDataSource* source = provider_.DataSource();
  return source != nullptr && source->DataSet() != nullptr && source->DataSet()->State() == dsInsert;
}

// Paste, Delete and Load are also open while a record is being inserted with AutoEdit off; Cut is
// not. Cut and Copy hand the content out, as Save does, so they need allowExport_.
void TQelImage::UpdateCommands() {
  const bool editing = SourceAllowsEditing();
  const bool changeable = editing || DataSetInserting();
  const bool shown = HasPicture();
  const uint8_t code = provider_.FormatCode();
  CommandAction(TQelImageCommand::Cut)->setEnabled(allowExport_ && editing);
  CommandAction(TQelImageCommand::Copy)->setEnabled(allowExport_ && shown);
  CommandAction(TQelImageCommand::Paste)->setEnabled(changeable);
  CommandAction(TQelImageCommand::Delete)->setEnabled(changeable);
  CommandAction(TQelImageCommand::Load)->setEnabled(changeable);
  CommandAction(TQelImageCommand::Save)->setEnabled(allowExport_ && shown);
  CommandAction(TQelImageCommand::Info)->setEnabled(true);
  // Format 3 is a wave. Format 0, not recognised, is let through here because Play checks the raw
  // bytes itself.
  CommandAction(TQelImageCommand::Play)->setEnabled(provider_.RawData() != nullptr && (code == 3 || code == 0));
  CommandAction(TQelImageCommand::Stretch)->setEnabled(true);
  CommandAction(TQelImageCommand::Stretch)->setChecked(stretch_);
}

void TQelImage::RunCommand(TQelImageCommand command) {
  // A command runs from the event loop, which no error may leave through.
  try {
    switch (command) {
      case TQelImageCommand::Cut:
        if (ClipboardCopy()) Delete();
        break;
      case TQelImageCommand::Copy: ClipboardCopy(); break;
      case TQelImageCommand::Paste: Paste(); break;
      case TQelImageCommand::Delete: Delete(); break;
      case TQelImageCommand::Load: LoadFromFileCommand(); break;
      case TQelImageCommand::Save: SaveToFileCommand(); break;
      case TQelImageCommand::Info: ShowInfo(); break;
      case TQelImageCommand::Play: Play(); break;
      case TQelImageCommand::Stretch: SetStretchOption(!stretch_); break;
    }
  } catch (const std::exception& error) {
    QelShowError(this, QString::fromUtf8(error.what()));
  }
}

// A sound and a metafile go out as stored bytes under their own type, since an image would not
// carry them; other content goes as an image. Without an image the clipboard is left as it was and
// false is returned.
bool TQelImage::ClipboardCopy() {
  auto data = std::make_unique<QMimeData>();
  const std::string content = StreamBytes(provider_.Content());
  if (provider_.Extension() == "wav") {
    data->setData(QString::fromLatin1(kWaveMime), QByteArray(content.data(), static_cast<qsizetype>(content.size())));
  } else if (provider_.FormatCode() == 4) {
    data->setData(QString::fromLatin1(kMetafileMime),
                  QByteArray(content.data(), static_cast<qsizetype>(content.size())));
  } else {
    const QImage image = ShownImage();
    if (image.isNull()) return false;
    data->setImageData(image);
  }
  QApplication::clipboard()->setMimeData(data.release());
  return true;
}

void TQelImage::GiveContent(const std::string& bytes) {
  ThvMemoryStream stream;
  Fill(stream, bytes);
  provider_.LoadFromStream(stream);
  update();
}

void TQelImage::UpdateRecordFromControls() {
  provider_.DataLink().UpdateRecord();
}

void TQelImage::Delete() {
  // Edit comes first: if it throws, the picture is still there and RunCommand reports the error.
  provider_.DataLink().Edit();
  ClearPicture();
  GiveContent(std::string());
}

// Takes the types in the order sound, image, metafile. An image is packed as a BMP, since the
// provider is given file bytes. Nothing usable returns before Edit, so the record is not put into
// editing for nothing.
void TQelImage::Paste() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (data == nullptr) return;
  std::string bytes;
  if (data->hasFormat(QString::fromLatin1(kWaveMime))) {
    bytes = data->data(QString::fromLatin1(kWaveMime)).toStdString();
  } else if (data->hasImage()) {
    QByteArray bitmap;
    QBuffer buffer(&bitmap);
    buffer.open(QIODevice::WriteOnly);
    qvariant_cast<QImage>(data->imageData()).save(&buffer, "BMP");
    bytes = bitmap.toStdString();
  } else if (data->hasFormat(QString::fromLatin1(kMetafileMime))) {
    bytes = data->data(QString::fromLatin1(kMetafileMime)).toStdString();
  } else {
    return;
  }
  provider_.DataLink().Edit();
  GiveContent(bytes);
  UpdateRecordFromControls();
}

// The dialogs, the reading and the check of the file come before Edit, so cancelling or a refused
// file leaves the record as it was.
void TQelImage::LoadFromFileCommand() {
  QFileDialog dialog(this, QString(), QString(), QelQtFileFilter(QString::fromUtf8(kLoadFilter)));
  dialog.setObjectName(QStringLiteral("PictureOpenDialog"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (QelExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString chosenQ = dialog.selectedFiles().front();
  const std::string chosen = chosenQ.toStdString();
  // There is no preview that could refuse the file: a sound passes by its
  // extension, anything else must be a picture a reader reads.
  const QString suffix = QFileInfo(chosenQ).suffix();
  std::string bytes;
  if (!ReadFile(chosen, bytes)) throw EQelImage(CannotLoad(chosen, "Die Datei kann nicht gelesen werden."));
  if (suffix.compare(QStringLiteral("wav"), Qt::CaseInsensitive) != 0) {
    // A separate provider tries the file, so a refusal does not disturb the picture shown.
    TVlnBlobProvider probe;
    TVlnPicture picture;
    probe.SetPicture(&picture);
    ThvMemoryStream stream;
    Fill(stream, bytes);
    bool readable = false;
    try {
      probe.DetectFormat(stream);
      const uint8_t code = probe.FormatCode();
      // A wave under another extension, say tone.bmp, is detected as code 3 and is judged by
      // whether it plays; other known formats must have given a graphic.
      readable = code == 3 ? PlayableWave(bytes) : code != 0 && picture.Graphic() != nullptr;
    } catch (const std::exception&) {
      readable = false;
    }
    if (!readable)
      throw EQelImage(kUnknownFileFormat + (suffix.isEmpty() ? std::string() : "." + suffix.toStdString()));
  }
  TQelPictureOptionDialog& options = QelPictureOptionDialog();
  if (options.Ask() != QDialog::Accepted) return;
  provider_.DataLink().Edit();
  if (options.GetEmbed()) {
    GiveContent(bytes);
  } else {
    provider_.LoadFromFile(chosen);
    update();
  }
  UpdateRecordFromControls();
}

void TQelImage::SaveToFileCommand() {
  std::string filter, extension;
  QelImageSaveFilter(provider_.FormatCode(), filter, extension);
  QFileDialog dialog(this, QString(), QelAnsiToQString(DataField() + extension),
                     filter.empty() ? QString() : QelQtFileFilter(QString::fromStdString(filter)));
  dialog.setObjectName(QStringLiteral("PictureSaveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (!extension.empty()) dialog.setDefaultSuffix(QString::fromStdString(extension.substr(1)));
  if (QelExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // Every kind is written as it is stored: the bytes, not a re-encoding.
  const std::string content = StreamBytes(provider_.Content());
  if (content.empty()) return;
  const std::string target = dialog.selectedFiles().front().toStdString();
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing writes out what is still buffered, so a full disk may show only now; the stream is
  // tested after it.
  out.close();
  if (!out) throw EQelImage("Die Datei " + target + " kann nicht geschrieben werden.");
}

void TQelImage::ShowInfo() {
  // One form is made on first use and kept as a child of the control; provider and source are set
  // on each call, as the source may have changed.
  if (blobInfo_ == nullptr) {
    blobInfo_ = new TVlnBlobInfoForm(this);
    blobInfo_->setWindowFlag(Qt::Window);
    blobInfo_->setWindowTitle(QStringLiteral("Blob Info"));
  }
  blobInfo_->SetProvider(&provider_);
  blobInfo_->SetDataSource(provider_.DataSource());
  blobInfo_->show();
}

void TQelImage::Play() {
  const uint8_t code = provider_.FormatCode();
  if (provider_.RawData() == nullptr || (code != 3 && code != 0)) return;
  const std::string bytes = StreamBytes(provider_.RawData());
  if (!PlayableWave(bytes) || !OnPlayWave) return;
  OnPlayWave(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// ---- language

void TQelImage::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) {
  if (member != kMemberFileName) return TQelControlBase<QFrame>::ScriptDispatch(op, member, status, call, flag);
  if (op == kQelPropertyRead) {
    QelSetResultText(call, hvAnsiToWide(fileName_));
    status = 0;
    return;
  }
  const std::string name = hvWideToAnsi(QelArgText(call, 1));
  std::string bytes, error;
  std::error_code missing;
  if (!std::filesystem::is_regular_file(name, missing)) error = "Die Datei existiert nicht.";
  else if (!ReadFile(name, bytes)) error = "Die Datei kann nicht gelesen werden.";
  // The file is tried on a separate provider first. A failure empties the control, sets the last
  // error text and returns status -37, before the field's content or the file name is touched.
  if (error.empty()) {
    TVlnBlobProvider probe;
    TVlnPicture picture;
    probe.SetPicture(&picture);
    ThvMemoryStream stream;
    Fill(stream, bytes);
    try {
      probe.DetectFormat(stream);
      if (probe.FormatCode() == 0) error = kUnknownPictureFormat;
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  if (!error.empty()) {
    ClearPicture();
    QelSetControlsLastError(hvAnsiToWide(CannotLoad(name, error)));
    status = kStatusLoadFailed;
    return;
  }
  // Three cases: without a field the picture is shown and its name kept; with a field whose source
  // allows editing it becomes the provider's new content; otherwise it is shown and nothing more.
  if (DataField().empty()) {
    LoadPictureBytes(bytes);
    fileName_ = name;
  } else if (SourceAllowsEditing() && provider_.DataSource() != nullptr) {
    try {
      GiveContent(bytes);
      AttachPopup(true);
    } catch (const std::exception& e) {
      fileName_.clear();
      // After a failed load the content is emptied, and if that fails as well, at least the
      // display is; the first error is the one reported.
      try {
        GiveContent(std::string());
      } catch (const std::exception&) {
        ClearPicture();
      }
      QelSetControlsLastError(hvAnsiToWide(e.what()));
      status = kStatusLoadFailed;
      return;
    }
  } else {
    LoadPictureBytes(bytes);
  }
  status = 0;
}

// ---- inspector

uint8_t TQelImage::GetPropertyEditorKind(const std::string& name) {
  if (name == "Picture") return 3;
  // These are the names GetPropertyValues answers with a list of its own; a new one has to go into
  // both.
  if (QelNameIsOneOf(name, {"DataField", "ActionType", "ShowMode"})) return 1;
  return TQelControlBase<QFrame>::GetPropertyEditorKind(name);
}

QString TQelImage::PictureQ() {
  std::string value;
  GetPropertyValue("Picture", value);
  return QelAnsiToQString(value);
}

void TQelImage::GetPropertyValue(const std::string& name, std::string& value) {
  if (name == "ShowMode") value = kShowNames[ShowMode() != ismNormal ? 1 : 0];
  else if (name == "ActionType") value = kActionNames[actionType_ == atUrl ? 1 : 0];
  else if (name == "Picture") value = !HasPicture() ? std::string() : embedded_ ? "Eingebettet" : fileName_;
  else TQelControlBase<QFrame>::GetPropertyValue(name, value);
}

std::vector<std::string> TQelImage::GetPropertyValues(const std::string& name) {
  if (name == "ActionType") return {kActionNames[0], kActionNames[1]};
  if (name == "ShowMode") return {kShowNames[0], kShowNames[1]};
  if (name != "DataField") return TQelControlBase<QFrame>::GetPropertyValues(name);
  std::vector<std::string> names;
  TDataSource* source = FindControlDataSource(this);
  auto* table = source != nullptr ? dynamic_cast<TVlnDataSet*>(source->DataSet()) : nullptr;
  if (table == nullptr) return names;
  // Offers blob fields alone. If reading the definitions fails, a half-filled list is thrown away.
  try {
    TVlnFieldDefs& defs = table->FieldDefsVln();
    for (int i = 0; i < defs.Count(); ++i)
      if (defs[i].DataTypeVln() == dtBlob) names.push_back(defs[i].Name());
  } catch (const std::exception&) {
    names.clear();
  }
  return names;
}

bool TQelImage::IsPropertyVisible(const std::string& name) {
  if (QelNameIsOneOf(name, {"ShowMode", "ActionType", "AllowExport", "DataField", "Embedded", "FileName", "Picture",
                            "OnClickAction"}))
    return true;
  // ReadProperties and WriteProperties carry these in the picture field branch and not for a logo,
  // so they are hidden without a field.
  if (QelNameIsOneOf(name, {"EnableCondition", "EnableNewOnly", "OnChangeAction", "OnDblClickAction",
                            "OnEnterAction", "OnExitAction"}))
    return !DataField().empty();
  return TQelControlBase<QFrame>::IsPropertyVisible(name);
}

bool TQelImage::IsPropertyReadOnly(const std::string& name) {
  if (name == "Embedded" || name == "FileName") return true;
  return TQelControlBase<QFrame>::IsPropertyReadOnly(name);
}

bool TQelImage::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name == "ShowMode") {
    // A name other than the first one gives ismStretch; there is no refusal.
    SetShowMode(value == kShowNames[0] ? ismNormal : ismStretch);
    return true;
  }
  if (name == "Picture") {
    // Setting Picture unbinds the field, whatever the value. An empty value also runs detection on
    // an empty stream, because ClearPicture by itself does not reach the provider.
    SetDataField(std::string());
    if (value.empty()) {
      ThvMemoryStream nothing;
      provider_.DetectFormat(nothing);
      ClearPicture();
    }
    return true;
  }
  if (name == "DataField") {
    SetDataField(value);
    return true;
  }
  if (name == "ActionType") {
    actionType_ = value == kActionNames[1] ? atUrl : atMacro;
    return true;
  }
  return TQelControlBase<QFrame>::SetPropertyValue(name, value);
}

namespace {
TQelFullScreenViewer& FullScreenViewer() {
  // Made on first use, so a viewer can be set even during the static initialisation of another
  // file; the image controls share it.
  static TQelFullScreenViewer viewer;
  return viewer;
}
}  // namespace

void QelSetFullScreenViewer(TQelFullScreenViewer viewer) { FullScreenViewer() = std::move(viewer); }

void TQelImage::ShowFullScreen() {
  if (!FullScreenViewer()) return;
  TDataSource* source = provider_.DataSource();
  // The viewer gets the control's own picture, not a copy, so the pointer is good for as long as
  // the control lives; without a data source the data set is null.
  FullScreenViewer()(&picture_, source != nullptr ? source->DataSet() : nullptr);
}

void QelRegisterImageClass() {
  QelRegisterControlClass("TQelImage", [](const TQelControlRequest& r) { return new TQelImage(r); });
}
