// The image control of forms: the picture (or sound) of a blob field, or a
// logo stored in the form or linked to a picture file.  Content goes
// through the blob provider, the one recognition and decode path; the
// provider keeps the content as it came, so saving and copying give back
// the stored bytes.  While bound to a field the control offers the
// picture and sound commands in its pop-up menu; its "Sound abspielen"
// plays only a RIFF/WAVE PCM sound whose chunks lie inside its bytes.
//
// DataField and FileName exclude each other: a non-empty DataField clears
// FileName and the picture and attaches the pop-up; a non-empty FileName
// clears DataField and detaches it.
//
// A damaged picture read from the field shows the "Fehler" box once and no
// picture; reading the same bytes again shows nothing more.
#pragma once

#include <QFrame>
#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelControlBase.h"
#include "app/forms/controls/QelControlFactory.h"
#include "components/pictures/VlnBlobProvider.h"
#include "components/pictures/VlnGraphic.h"
#include "foundation/hvObject.h"

class QAction;
class QMenu;
class TDataSet;
class TVlnBlobInfoForm;

class EQelImage : public Exception {
 public:
  using Exception::Exception;
};

enum TQelActionType : uint8_t { atMacro, atUrl };

// The pop-up's commands, in menu order (separators left out).
enum class TQelImageCommand { Cut, Copy, Paste, Delete, Load, Save, Info, Play, Stretch };

// The save dialog's filter (project form, "Text|*.ext") and default
// extension (with its dot) of a content code; both empty for other codes.
void QelImageSaveFilter(uint8_t code, std::string& filter, std::string& extension);

// The image of a graphic of the Qt factory (a PCX picture: its bitmap); a
// null image for none.
QImage QelGraphicImage(const TVlnGraphic* graphic);

class TQelImage : public TQelControlBase<QFrame> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(int ActionType READ ActionTypeValue WRITE SetActionTypeValue)
  Q_PROPERTY(bool AllowExport READ AllowExport WRITE SetAllowExport)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(QString DataField READ DataFieldQ WRITE SetDataFieldQ)
  Q_PROPERTY(bool EnableNewOnly READ GetEnableNewOnly WRITE SetEnableNewOnly)
  Q_PROPERTY(QString EnableCondition READ EnableConditionQ WRITE SetEnableConditionQ)
  Q_PROPERTY(QString FileName READ FileNameQ WRITE SetFileNameQ)
  Q_PROPERTY(int FontNo READ GetFontNo WRITE SetFontNo)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(QString OnChangeAction READ OnChangeActionQ WRITE SetOnChangeActionQ)
  Q_PROPERTY(QString OnClickAction READ OnClickActionQ WRITE SetOnClickActionQ)
  Q_PROPERTY(QString OnDblClickAction READ OnDblClickActionQ WRITE SetOnDblClickActionQ)
  Q_PROPERTY(QString OnEnterAction READ OnEnterActionQ WRITE SetOnEnterActionQ)
  Q_PROPERTY(QString OnExitAction READ OnExitActionQ WRITE SetOnExitActionQ)
  Q_PROPERTY(int ShowMode READ ShowModeValue WRITE SetShowModeValue)
  Q_PROPERTY(QString Picture READ PictureQ)
  Q_PROPERTY(QelControls::TAnchors Anchors READ Anchors WRITE SetAnchors)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  explicit TQelImage(const TQelControlRequest& request);
  ~TQelImage() override;

  // ---- IQelMaskControl
  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "Image"; }
  TQelFrameType GetFrameType() override { return frameType_; }
  void SetFrameType(TQelFrameType value) override;
  void GetDataField(std::string& name) override { name = provider_.FieldName(); }
  void SetDataSource(TDataSource* source) override { provider_.SetDataSource(source); }
  void GetQualifiedFieldName(std::string& name) override;
  bool GetEnableNewOnly() override { return enableNewOnly_; }
  void SetEnableNewOnly(bool value) override { enableNewOnly_ = value; }
  void GetEnableCondition(std::string& text) override { text = enableCondition_; }
  void SetEnableCondition(const std::string& text) override { enableCondition_ = text; }
  void GetOnChangeAction(std::string& text) override { text = onChange_; }
  void GetOnClickAction(std::string& text) override { text = onClick_; }
  void GetOnDblClickAction(std::string& text) override { text = onDblClick_; }
  void GetOnEnterAction(std::string& text) override { text = onEnter_; }
  void GetOnExitAction(std::string& text) override { text = onExit_; }
  void SetOnChangeAction(const std::string& text) override { onChange_ = text; }
  void SetOnClickAction(const std::string& text) override { onClick_ = text; }
  void SetOnDblClickAction(const std::string& text) override { onDblClick_ = text; }
  void SetOnEnterAction(const std::string& text) override { onEnter_ = text; }
  void SetOnExitAction(const std::string& text) override { onExit_ = text; }
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  // ---- IQelInspectable
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool IsPropertyReadOnly(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  // ---- the control's own state
  const std::string& DataField() const { return provider_.FieldName(); }
  void SetDataField(const std::string& name);
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& name);
  bool Embedded() const { return embedded_; }
  void SetEmbedded(bool value) { embedded_ = value; }
  bool AllowExport() const { return allowExport_; }
  void SetAllowExport(bool value) { allowExport_ = value; }
  TQelActionType ActionType() const { return actionType_; }
  void SetActionType(TQelActionType value) { actionType_ = value; }
  TQelImageShowMode ShowMode() const { return proportional_ ? ismStretch : ismNormal; }
  void SetShowMode(TQelImageShowMode value);
  // The pop-up's "Größe anpassen": not stored.
  bool StretchOption() const { return stretch_; }
  void SetStretchOption(bool value);

  TVlnBlobProvider& Provider() { return provider_; }
  TVlnPicture& PictureObject() { return picture_; }
  // The shown image; null when nothing is shown.
  QImage ShownImage() const;
  bool HasPicture() const;
  // Shows the content (a logo's embedded or file bytes); false when it is
  // not a picture a reader reads.  The error text says why.
  bool LoadPictureBytes(const std::string& bytes, std::string* error = nullptr);
  // Loads the picture file for a logo; raises EQelImage for a file that
  // exists but cannot be loaded; a missing file leaves the control empty.
  void LoadLogoFile(const std::string& fileName);
  void ClearPicture();

  // The pop-up, attached while DataField is set.
  QMenu* PopupMenu() const { return popup_; }
  bool PopupAttached() const { return contextMenuPolicy() == Qt::CustomContextMenu; }
  QAction* CommandAction(TQelImageCommand command) const;
  // The update handler of the commands' enabled states.
  void UpdateCommands();
  // Runs a command as its menu item does; a failure shows the "Fehler" box.
  void RunCommand(TQelImageCommand command);

  // Hands the picture and, when bound to a source, its data set to the
  // full-screen viewer, which shows them modally.
  void ShowFullScreen();

  // The blob information window; created on first use.
  TVlnBlobInfoForm* BlobInfo() const { return blobInfo_; }

  // Hands the sound to the program's player, without waiting; replaced by
  // tests.  Gets only a RIFF/WAVE PCM image that the reader accepts.
  std::function<void(const std::vector<uint8_t>& wave)> OnPlayWave;

  QString DataFieldQ() const { return QelAnsiToQString(DataField()); }
  void SetDataFieldQ(const QString& name) { SetDataField(QelQStringToAnsi(name)); }
  QString FileNameQ() const { return QelAnsiToQString(fileName_); }
  void SetFileNameQ(const QString& name) { SetFileName(QelQStringToAnsi(name)); }
  QString EnableConditionQ() const { return QelAnsiToQString(enableCondition_); }
  void SetEnableConditionQ(const QString& text) { enableCondition_ = QelQStringToAnsi(text); }
  QString OnChangeActionQ() const { return QelAnsiToQString(onChange_); }
  void SetOnChangeActionQ(const QString& text) { onChange_ = QelQStringToAnsi(text); }
  QString OnClickActionQ() const { return QelAnsiToQString(onClick_); }
  void SetOnClickActionQ(const QString& text) { onClick_ = QelQStringToAnsi(text); }
  QString OnDblClickActionQ() const { return QelAnsiToQString(onDblClick_); }
  void SetOnDblClickActionQ(const QString& text) { onDblClick_ = QelQStringToAnsi(text); }
  QString OnEnterActionQ() const { return QelAnsiToQString(onEnter_); }
  void SetOnEnterActionQ(const QString& text) { onEnter_ = QelQStringToAnsi(text); }
  QString OnExitActionQ() const { return QelAnsiToQString(onExit_); }
  void SetOnExitActionQ(const QString& text) { onExit_ = QelQStringToAnsi(text); }
  int ActionTypeValue() const { return actionType_; }
  void SetActionTypeValue(int value) { actionType_ = value == atUrl ? atUrl : atMacro; }
  int ShowModeValue() const { return ShowMode(); }
  void SetShowModeValue(int value) { SetShowMode(static_cast<TQelImageShowMode>(value)); }
  QString PictureQ();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildPopup();
  void AttachPopup(bool attach);
  // The field's content read anew; a damaged picture is reported once.
  void ReadFieldSafely();
  bool SourceAllowsEditing();
  bool DataSetInserting();
  bool ClipboardCopy();
  void Delete();
  void Paste();
  void LoadFromFileCommand();
  void SaveToFileCommand();
  void ShowInfo();
  void Play();
  void GiveContent(const std::string& bytes);
  void UpdateRecordFromControls();

  TVlnPicture picture_;
  TVlnBlobProvider provider_;
  QMenu* popup_ = nullptr;
  std::vector<QAction*> actions_;
  TVlnBlobInfoForm* blobInfo_ = nullptr;
  std::string fileName_;
  bool embedded_ = false;
  bool enableNewOnly_ = false;
  bool allowExport_ = false;
  TQelActionType actionType_ = atMacro;
  bool proportional_ = false;
  bool stretch_ = false;
  TQelFrameType frameType_ = ftStandard;
  std::string enableCondition_;
  std::string onChange_, onClick_, onDblClick_, onEnter_, onExit_;
  // The content whose damage was last reported (its size and hash).
  size_t reportedDamage_ = 0;
  bool damageReported_ = false;
};

// Shows a picture full screen and, when given, steps through the data set;
// the windows layer installs it at start-up.
using TQelFullScreenViewer = std::function<void(TVlnPicture* picture, TDataSet* dataSet)>;
void QelSetFullScreenViewer(TQelFullScreenViewer viewer);

void QelRegisterImageClass();
