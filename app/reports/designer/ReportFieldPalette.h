// The field palette "Datenfelder": a small tool window beside the designer
// with the report's tables and the fields of the one chosen.  A field is
// dragged onto the page as the text ["TABLE"."Field"]; the page drops it as
// a memo without the quotes.  Each designer window owns its palette.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QListWidget;

class ReportFieldPalette : public QWidget {
  Q_OBJECT

 public:
  explicit ReportFieldPalette(QWidget* owner);

  // The fields of a table (by its base name).
  std::function<std::vector<std::string>(const std::string& table)> FieldNames;

  // Fills the table list; selects `primary` (when listed, else the first)
  // and shows its fields.
  void Fill(const std::vector<std::string>& tables, const std::string& primary);
  // Selects the table (when listed) and shows its fields.
  void SelectTable(const std::string& table);
  std::string SelectedTable() const;

  // The drag text of a field of the selected table.
  std::string DragText(const std::string& field) const;

  QComboBox* DataSets() const { return dataSets_; }
  QListWidget* Fields() const { return fields_; }

 private:
  void ShowFields();
  QComboBox* dataSets_;
  QListWidget* fields_;
};

// The text a dropped field becomes: every double quote removed.
std::string DroppedFieldText(const std::string& dragged);
