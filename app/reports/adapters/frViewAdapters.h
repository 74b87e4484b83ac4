// The report objects as the object inspector sees them: one adapter per
// selected object (memo, rich text, picture, line, subreport, band) or, with
// nothing selected, one for the page.  An adapter publishes a fixed set of
// Q_PROPERTYs in the English names the inspector stores and answers
// IQelInspectable with German names, value lists, dialogs and read-only
// rules (the rules themselves are app/reports/model/ReportAdapterRules.h).
// Reading or writing a property reads or writes the report object; lengths
// are in the designer's units, fixed when the adapter is made.
//
// An adapter only refers to its object and its designer: the designer's
// adapter list owns the adapters and rebuilds it whenever the objects could
// have gone (a selection change, a paste, a deletion).
//
// The inspector's read-only flag bars a row's value list as well as its
// text, so the rows that are set by choosing from a list (FrameStyle,
// Alignment, VAlignment, DataSet) are not read-only here; the adapters take
// only their list texts for them.
#pragma once

#include <QFont>
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/model/frReport.h"
#include "app/shell/model/QelPublishedProperties.h"

// The published types of the adapters' enumeration and set properties; the
// inspector shows their names only through the adapters' German texts.
namespace QelReportTypes {
Q_NAMESPACE
enum TAlignInBand { aibNone, aibLeft, aibRight, aibCenter, aibWidth, aibBottom, aibTop, aibRest };
Q_ENUM_NS(TAlignInBand)
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)
enum TVAlignment { valTop, valBottom, valCenter };
Q_ENUM_NS(TVAlignment)
enum TShowMode { smOriginal, smAdjustSize, smAdjustBounds };
Q_ENUM_NS(TShowMode)
enum TPrinterOrientation { poPortrait, poLandscape };
Q_ENUM_NS(TPrinterOrientation)
enum TfrBandType {
  btReportTitle, btReportSummary, btPageHeader, btPageFooter, btMasterHeader, btMasterData, btMasterFooter,
  btDetailHeader, btDetailData, btDetailFooter, btSubDetailHeader, btSubDetailData, btSubDetailFooter, btOverlay,
  btColumnHeader, btColumnFooter, btGroupHeader, btGroupFooter, btCrossHeader, btCrossData, btCrossFooter, btChild,
  btNone, btUnknown
};
Q_ENUM_NS(TfrBandType)
enum TFrameLine { flLeft = 1, flTop = 2, flRight = 4, flBottom = 8 };
Q_DECLARE_FLAGS(TFrameLines, TFrameLine)
Q_FLAG_NS(TFrameLines)
}  // namespace QelReportTypes

// What an adapter asks of the designer it belongs to.
class ReportDesignerHost {
 public:
  virtual ~ReportDesignerHost() = default;
  // A property was written: the report is modified; redraw: the page is
  // drawn anew.
  virtual void ReportChangedByAdapter(bool redraw) = 0;
  // The names a band's data set may take, in list order: the report's
  // data sets without their "FR_".
  virtual std::vector<std::string> ReportTableNames() = 0;
  // The page the designer shows (the child-band list comes from it).
  virtual const TfrPage* DesignerPage() = 0;
};

class TfrViewAsInspectable;
// A dialog callback: true when the dialog was confirmed and the value set.
using ReportAdapterDialog = std::function<bool(TfrViewAsInspectable& adapter)>;

class TfrViewAsInspectable : public QObject, public IQelInspectable {
  Q_OBJECT
  Q_PROPERTY(QString Name READ NameQ WRITE SetNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)

 public:
  TfrViewAsInspectable(ReportDesignerHost* designer, TfrView* view, int units);

  TfrView* View() const { return View_; }
  int Units() const { return Units_; }
  ReportDesignerHost* Designer() const { return Designer_; }

  // The dialogs (set by the designer).
  ReportAdapterDialog OnEditDataField, OnEditFillColor, OnEditFrameColor;

  virtual std::string GetElementType() const = 0;
  // The object's text without its final line break, and the text set.
  virtual std::string GetDataField() const;
  virtual void SetDataField(const std::string& text);

  // IQelInspectable
  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override;
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool IsPropertyReadOnly(const std::string& name) override;
  void GetPropertyDisplayName(const std::string& name, std::string& displayName) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  // ---- the published accessors (each subclass publishes its own set)
  QString NameQ() const;
  void SetNameQ(const QString& name);
  QString ElementTypeQ() const;
  int Tag() const { return Tag_; }
  void SetTag(int tag) { Tag_ = tag; }
  QelReportTypes::TAlignInBand AlignInBand() const;
  void SetAlignInBand(QelReportTypes::TAlignInBand value);
  QString DataFieldQ() const;
  void SetDataFieldQ(const QString& text);
  uint FillColor() const { return View_->FillColor; }
  void SetFillColor(uint color);
  uint FrameColor() const { return View_->FrameColor; }
  void SetFrameColor(uint color);
  int FrameWidth() const;
  void SetFrameWidth(int width);
  QelReportTypes::TFrameLines FrameLines() const;
  void SetFrameLines(QelReportTypes::TFrameLines lines);
  int FrameStyle() const { return View_->FrameStyle; }
  void SetFrameStyle(int style);
  int Left() const;
  void SetLeft(int v);
  int Top() const;
  void SetTop(int v);
  int Width() const;
  void SetWidth(int v);
  int Height() const;
  void SetHeight(int v);
  bool CanGrow() const { return (View_->Flags & flStretched) != 0; }
  void SetCanGrow(bool on);

 protected:
  // The rows this class adds to the common rules.
  virtual bool IsOwnDialogProperty(const std::string&) const { return false; }
  virtual bool CallOwnDialog(const std::string&) { return false; }
  // After a write: the report is modified and the page redrawn.
  void Changed(bool redraw = true);
  int32_t ToDisplay(int32_t v) const;
  int32_t ToReport(int32_t v) const;

  ReportDesignerHost* Designer_;
  TfrView* View_;
  int Units_;
  int Tag_ = 0;
};

// The objects with a text or picture inside a frame (memo, rich text,
// picture) publish the same frame, position and data rows.
class TfrFramedViewAsInspectable : public TfrViewAsInspectable {
  Q_OBJECT
  Q_PROPERTY(QelReportTypes::TAlignInBand AlignInBand READ AlignInBand WRITE SetAlignInBand)
  Q_PROPERTY(QString DataField READ DataFieldQ WRITE SetDataFieldQ)
  Q_PROPERTY(uint FillColor READ FillColor WRITE SetFillColor)
  Q_PROPERTY(uint FrameColor READ FrameColor WRITE SetFrameColor)
  Q_PROPERTY(int FrameWidth READ FrameWidth WRITE SetFrameWidth)
  Q_PROPERTY(QelReportTypes::TFrameLines FrameLines READ FrameLines WRITE SetFrameLines)
  Q_PROPERTY(int FrameStyle READ FrameStyle WRITE SetFrameStyle)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)

 public:
  using TfrViewAsInspectable::TfrViewAsInspectable;
};

class TfrMemoViewAsInspectable : public TfrFramedViewAsInspectable {
  Q_OBJECT
  Q_PROPERTY(QString DisplayFormat READ DisplayFormatQ)
  Q_PROPERTY(QelReportTypes::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(bool CanGrow READ CanGrow WRITE SetCanGrow)
  Q_PROPERTY(QelReportTypes::TVAlignment VAlignment READ VAlignment WRITE SetVAlignment)
  Q_PROPERTY(QString Font READ FontQ WRITE SetFontQ)

 public:
  TfrMemoViewAsInspectable(ReportDesignerHost* designer, TfrMemoView* view, int units);
  TfrMemoView* Memo() const { return static_cast<TfrMemoView*>(View_); }
  std::string GetElementType() const override { return "Text"; }

  ReportAdapterDialog OnEditDisplayFormat;

  void GetPropertyDisplayName(const std::string& name, std::string& displayName) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyReadOnly(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  QelReportTypes::TAlignment Alignment() const;
  void SetAlignment(QelReportTypes::TAlignment value);
  QelReportTypes::TVAlignment VAlignment() const;
  void SetVAlignment(QelReportTypes::TVAlignment value);
  // "Face, points" (e.g. "Arial, 10"), with ", fett" and ", kursiv".
  QString FontQ() const;
  void SetFontQ(const QString& text);
  // The host's font editor writes the whole font.
  QFont Font() const;
  void SetFont(const QFont& font);
  QString DisplayFormatQ() const;

 protected:
  bool IsOwnDialogProperty(const std::string& name) const override { return name == "DisplayFormat"; }
  bool CallOwnDialog(const std::string&) override { return OnEditDisplayFormat && OnEditDisplayFormat(*this); }
};

class TfrRichViewAsInspectable : public TfrFramedViewAsInspectable {
  Q_OBJECT
  Q_PROPERTY(bool CanGrow READ CanGrow WRITE SetCanGrow)

 public:
  TfrRichViewAsInspectable(ReportDesignerHost* designer, TfrRichView* view, int units)
      : TfrFramedViewAsInspectable(designer, view, units) {}
  std::string GetElementType() const override { return "FormatText"; }
};

class TfrPictureViewAsInspectable : public TfrFramedViewAsInspectable {
  Q_OBJECT
  Q_PROPERTY(QString Picture READ PictureQ)
  Q_PROPERTY(QelReportTypes::TShowMode ShowMode READ ShowMode WRITE SetShowMode)

 public:
  TfrPictureViewAsInspectable(ReportDesignerHost* designer, TfrPictureView* view, int units)
      : TfrFramedViewAsInspectable(designer, view, units) {}
  TfrPictureView* PictureView() const { return static_cast<TfrPictureView*>(View_); }
  std::string GetElementType() const override { return "Picture"; }

  ReportAdapterDialog OnEditPicture;

  void GetPropertyDisplayName(const std::string& name, std::string& displayName) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyReadOnly(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  QString PictureQ() const;
  QelReportTypes::TShowMode ShowMode() const;
  void SetShowMode(QelReportTypes::TShowMode mode);

 protected:
  bool IsOwnDialogProperty(const std::string& name) const override { return name == "Picture"; }
  bool CallOwnDialog(const std::string&) override { return OnEditPicture && OnEditPicture(*this); }
};

class TfrLineViewAsInspectable : public TfrViewAsInspectable {
  Q_OBJECT
  Q_PROPERTY(QelReportTypes::TAlignInBand AlignInBand READ AlignInBand WRITE SetAlignInBand)
  Q_PROPERTY(bool CanGrow READ CanGrow WRITE SetCanGrow)
  Q_PROPERTY(uint FrameColor READ FrameColor WRITE SetFrameColor)
  Q_PROPERTY(int FrameWidth READ FrameWidth WRITE SetFrameWidth)
  Q_PROPERTY(int FrameStyle READ FrameStyle WRITE SetFrameStyle)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)

 public:
  TfrLineViewAsInspectable(ReportDesignerHost* designer, TfrLineView* view, int units)
      : TfrViewAsInspectable(designer, view, units) {}
  std::string GetElementType() const override { return "Line"; }
  void GetPropertyDisplayName(const std::string& name, std::string& displayName) override;
};

class TfrSubReportViewAsInspectable : public TfrViewAsInspectable {
  Q_OBJECT
  Q_PROPERTY(QelReportTypes::TAlignInBand AlignInBand READ AlignInBand WRITE SetAlignInBand)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)

 public:
  TfrSubReportViewAsInspectable(ReportDesignerHost* designer, TfrSubReportView* view, int units)
      : TfrViewAsInspectable(designer, view, units) {}
  std::string GetElementType() const override { return "SubReport"; }
};

class TfrBandViewAsInspectable : public TfrViewAsInspectable {
  Q_OBJECT
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(QelReportTypes::TfrBandType BandType READ BandType)
  Q_PROPERTY(QString ChildBand READ ChildBandQ WRITE SetChildBandQ)
  Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
  Q_PROPERTY(int ColumnGap READ ColumnGap WRITE SetColumnGap)
  Q_PROPERTY(int ColumnWidth READ ColumnWidth WRITE SetColumnWidth)
  Q_PROPERTY(QString DataSet READ DataSetQ WRITE SetDataSetQ)
  Q_PROPERTY(QString GroupCondition READ GroupConditionQ WRITE SetGroupConditionQ)
  Q_PROPERTY(bool NewPageAfter READ NewPageAfter WRITE SetNewPageAfter)

 public:
  TfrBandViewAsInspectable(ReportDesignerHost* designer, TfrBandView* view, int units)
      : TfrViewAsInspectable(designer, view, units) {}
  TfrBandView* Band() const { return static_cast<TfrBandView*>(View_); }
  std::string GetElementType() const override { return "Band"; }

  ReportAdapterDialog OnEditGroupCondition;

  bool IsPropertyVisible(const std::string& name) override;
  void GetPropertyDisplayName(const std::string& name, std::string& displayName) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyReadOnly(const std::string& name) override;

  QelReportTypes::TfrBandType BandType() const;
  QString ChildBandQ() const;
  void SetChildBandQ(const QString& name);
  int Columns() const { return Band()->Columns; }
  void SetColumns(int v);
  int ColumnGap() const { return ToDisplay(Band()->ColumnGap); }
  void SetColumnGap(int v);
  int ColumnWidth() const { return ToDisplay(Band()->ColumnWidth); }
  void SetColumnWidth(int v);
  // The base name of the band's data set; a name the report's tables lack
  // is not taken.
  QString DataSetQ() const;
  void SetDataSetQ(const QString& name);
  QString GroupConditionQ() const;
  void SetGroupConditionQ(const QString& condition);
  bool NewPageAfter() const { return (View_->Flags & flBandNewPageAfter) != 0; }
  void SetNewPageAfter(bool on);

 protected:
  bool IsOwnDialogProperty(const std::string& name) const override { return name == "GroupCondition"; }
  bool CallOwnDialog(const std::string&) override { return OnEditGroupCondition && OnEditGroupCondition(*this); }
};

class TfrPageAsInspectable : public QObject, public IQelInspectable {
  Q_OBJECT
  Q_PROPERTY(int ColumnGap READ ColumnGap WRITE SetColumnGap)
  Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
  Q_PROPERTY(int MarginBottom READ MarginBottom WRITE SetMarginBottom)
  Q_PROPERTY(int MarginLeft READ MarginLeft WRITE SetMarginLeft)
  Q_PROPERTY(int MarginRight READ MarginRight WRITE SetMarginRight)
  Q_PROPERTY(int MarginTop READ MarginTop WRITE SetMarginTop)
  Q_PROPERTY(QelReportTypes::TPrinterOrientation Orientation READ Orientation WRITE SetOrientation)
  Q_PROPERTY(QString PaperFormat READ PaperFormatQ WRITE SetPaperFormatQ)
  Q_PROPERTY(bool MarginsAdjust READ MarginsAdjust WRITE SetMarginsAdjust)
  Q_PROPERTY(QString Name READ NameQ)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)

 public:
  TfrPageAsInspectable(ReportDesignerHost* designer, TfrPage* page, int units);
  TfrPage* Page() const { return Page_; }
  int Units() const { return Units_; }

  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override;
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool IsPropertyReadOnly(const std::string& name) override;
  void GetPropertyDisplayName(const std::string& name, std::string& displayName) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  int ColumnGap() const;
  void SetColumnGap(int v);
  int Columns() const { return Page_->Columns; }
  void SetColumns(int v);
  int MarginBottom() const;
  void SetMarginBottom(int v);
  int MarginLeft() const;
  void SetMarginLeft(int v);
  int MarginRight() const;
  void SetMarginRight(int v);
  int MarginTop() const;
  void SetMarginTop(int v);
  QelReportTypes::TPrinterOrientation Orientation() const;
  void SetOrientation(QelReportTypes::TPrinterOrientation o);
  QString PaperFormatQ() const;
  void SetPaperFormatQ(const QString& name);
  bool MarginsAdjust() const { return !Page_->UseMargins; }
  void SetMarginsAdjust(bool on);
  QString NameQ() const { return QString(); }
  int Tag() const { return Tag_; }
  void SetTag(int tag) { Tag_ = tag; }

 private:
  void Changed();
  void SetLength(int32_t& field, int v);

  ReportDesignerHost* Designer_;
  TfrPage* Page_;
  int Units_;
  int Tag_ = 0;
};

// The adapter of a report object's class (memo, rich text, picture and the
// blob picture, line, band, subreport); null for another object.
std::unique_ptr<TfrViewAsInspectable> MakeViewAdapter(ReportDesignerHost* designer, TfrView* view, int units);
