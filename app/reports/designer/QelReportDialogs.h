// The designer's own small dialogs: the report expression ("Ausdruck"),
// the colour choice ("Farbauswahl"), the designer options
// ("Berichteditor-Einstellungen") and the report options with sort order
// and selection ("Bericht-Eigenschaften").  Each is run through
// QelExecDialog, so tests answer them.  Texts go in and out as
// Windows-1252.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class TfrPage;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

class TQelReportExpressionDialog : public QDialog {
  Q_OBJECT

 public:
  TQelReportExpressionDialog(QWidget* parent, const std::string& expression);
  std::string Expression() const;
  // The button "Assistent": gives back an expression to put in square
  // brackets at the cursor; false: nothing.  Without it the button is off.
  std::function<bool(std::string& expression)> OnAssistant;

  QPlainTextEdit* Memo() const { return memo_; }
  QPushButton* AssistantButton() const { return assistant_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPlainTextEdit* memo_;
  QPushButton* assistant_;
};

class TQelReportColorDialog : public QDialog {
  Q_OBJECT

 public:
  // colour: the report's 0x00BBGGRR value (or "none", kfrNoColor).
  TQelReportColorDialog(QWidget* parent, uint32_t colour);
  uint32_t Colour() const { return colour_; }
  // Opens the platform's colour chooser in full mode on the new colour.
  void ChooseOther();

  QComboBox* ColourBox() const { return box_; }

 private:
  void SetColour(uint32_t colour);
  uint32_t colour_;
  QLabel* newSample_;
  QComboBox* box_;
};

struct ReportDesignerOptions {
  int GridSize = 8;
  bool ShowGrid = true;
  bool GridAlign = true;
  int Units = 0;
};

class TQelReportDesignerOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  TQelReportDesignerOptionsDialog(QWidget* parent, const ReportDesignerOptions& options);
  // The controls' states: grid 8 or 18 when checked, else 4; units 1 for
  // millimetres, 2 for inches, else 0.
  ReportDesignerOptions Options() const;

  QRadioButton* GridButton(int size) const;
  QRadioButton* UnitsButton(int units) const;
  QCheckBox* ShowGridBox() const { return showGrid_; }
  QCheckBox* GridAlignBox() const { return gridAlign_; }

 private:
  QRadioButton* grid_[3];
  QRadioButton* units_[3];
  QCheckBox* showGrid_;
  QCheckBox* gridAlign_;
};

class TQelReportOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  // indexes: the primary table's index definitions (name, field list).
  TQelReportOptionsDialog(QWidget* parent, const std::string& selection, const std::string& sortOrder,
                          const std::vector<std::pair<std::string, std::string>>& indexes);
  std::string Selection() const;
  // The selected row's caption; false when no row is selected.
  bool SortOrder(std::string& sortOrder) const;

  QPlainTextEdit* SelectionMemo() const { return selectionMemo_; }
  QTreeWidget* SortOrderListView() const { return sortOrderListView_; }

 private:
  QPlainTextEdit* selectionMemo_;
  QTreeWidget* sortOrderListView_;
};

// The memo's display format: the format numbers 0 text, 1 number, 2 date,
// 3 time, 4 yes/no; the format text box is enabled for 1 to 4.
class TQelReportFormatDialog : public QDialog {
  Q_OBJECT

 public:
  TQelReportFormatDialog(QWidget* parent, int formatKind, const std::string& formatText);
  int FormatKind() const;
  // Empty while the text box is disabled.
  std::string FormatText() const;

  QComboBox* KindBox() const { return kind_; }
  QLineEdit* TextEdit() const { return text_; }

 private:
  QComboBox* kind_;
  QLineEdit* text_;
};

// The page's options: the printer's fixed paper list, orientation, margins
// (in millimetres), the page's own margins, columns and their gap.
class TQelReportPageDialog : public QDialog {
  Q_OBJECT

 public:
  TQelReportPageDialog(QWidget* parent, const TfrPage& page);
  // Writes the controls' values into the page.
  void Apply(TfrPage& page) const;

  QComboBox* PaperBox() const { return paper_; }
  QRadioButton* PortraitButton() const { return portrait_; }
  QRadioButton* LandscapeButton() const { return landscape_; }
  QSpinBox* Margin(int i) const { return margins_[i]; }  // left, top, right, bottom
  QCheckBox* OwnMarginsBox() const { return ownMargins_; }
  QSpinBox* ColumnsBox() const { return columns_; }
  QSpinBox* GapBox() const { return gap_; }

 private:
  QComboBox* paper_;
  QRadioButton* portrait_;
  QRadioButton* landscape_;
  QSpinBox* margins_[4];
  QCheckBox* ownMargins_;
  QSpinBox* columns_;
  QSpinBox* gap_;
};

// A data band's data set, chosen from the report's data sets.
class TQelReportBandDialog : public QDialog {
  Q_OBJECT

 public:
  TQelReportBandDialog(QWidget* parent, const std::vector<std::string>& dataSets, const std::string& current);
  // False when none is chosen.
  bool DataSet(std::string& name) const;
  QListWidget* List() const { return list_; }

 private:
  QListWidget* list_;
};
