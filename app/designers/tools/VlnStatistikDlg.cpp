/*
 * Builds a fixed-size layout of seven title and value pairs and fills it from one information
 * block of the engine plus a separate call for the path. SetTable has to run before the form is
 * shown, and ShowTableStatistics keeps that order: it fills, then runs the form modally, or shows
 * the error and opens nothing. The same form can be filled again for another table, since each
 * successful call overwrites all seven values.
 */
#include "app/designers/tools/VlnStatistikDlg.h"

#include <QLabel>
#include <QPushButton>

#include <exception>

#include "app/shell/QelDialogLayout.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/VlnCommon.h"

namespace {
constexpr int kWidth = 460;
constexpr int kHeight = 210;
constexpr int kValueLeft = 150;
}  // namespace

TVlnTableStatistikFrm::TVlnTableStatistikFrm(QWidget* parent)
    : QDialog(parent),
      pathInfo_(new QLabel(this)),
      nameInfo_(new QLabel(this)),
      fieldsInfo_(new QLabel(this)),
      recordSizeInfo_(new QLabel(this)),
      recordCountInfo_(new QLabel(this)),
      fileSizeInfo_(new QLabel(this)),
      tableSizeInfo_(new QLabel(this)),
      okBtn_(new QPushButton(QStringLiteral("Ok"), this)) {
  setObjectName(QStringLiteral("TableStatistikFrm"));
  setWindowTitle(QStringLiteral("Statistik"));
  setMinimumSize(kWidth, kHeight);
  resize(kWidth, kHeight);
  // One table drives both labels of a row. The name gives the object names, for example
  // "PathLabel" for the title and "PathInfo" for the value.
  struct Row {
    QLabel* value;
    const char* name;
    const char* title;
  } rows[] = {
      {pathInfo_, "Path", "Pfad"},
      {nameInfo_, "Name", "Name"},
      {fieldsInfo_, "Fields", "Felder"},
      {recordSizeInfo_, "RecordSize", "Satzgröße (Bytes)"},
      {recordCountInfo_, "RecordCount", "Datensätze"},
      {fileSizeInfo_, "FileSize", "Dateigröße (KB)"},
      {tableSizeInfo_, "TableSize", "Tabellengröße (KB)"},
  };
  // Rows are 22 pixels apart, so the seven of them start at 10, 32 and so on up to 142.
  int top = 10;
  for (const Row& row : rows) {
    auto* title = new QLabel(QString::fromUtf8(row.title), this);
    title->setObjectName(QString::fromLatin1(row.name) + QStringLiteral("Label"));
    // Titles run from 12 to 142 and leave 8 pixels before the values at 150.
    title->setGeometry(12, top, kValueLeft - 20, 18);
    row.value->setObjectName(QString::fromLatin1(row.name) + QStringLiteral("Info"));
    row.value->setGeometry(kValueLeft, top, kWidth - kValueLeft - 12, 18);
    top += 22;
  }
  pathInfo_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  okBtn_->setObjectName(QStringLiteral("OkBtn"));
  okBtn_->setDefault(true);
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  PlaceDialogButtons(this, {okBtn_}, kWidth, kHeight - kButtonHeight - 10);
}

// Both engine calls are made before the first label changes, so when either one raises, the form
// keeps its earlier values as a whole.
void TVlnTableStatistikFrm::SetTable(VlnDataSet::TVlnTable& table) {
  const int32_t relation = table.RelationHandle();
  uint8_t info[kVlnTableInfoSize] = {};
  // A handle of zero or below never reaches the engine; it is turned into the invalid-cursor
  // status and reported by the same error path.
  const int32_t status = relation > 0 ? VlnGetTableInfo(relation, info) : kVlnStatusInvalidCursor;
  if (status < 0) VlnDatabaseError(table.SessionHandle(), "Reading the table information", status);
  char path[256] = {};
  // The length passed is one less than the zeroed buffer, which leaves the last byte as a
  // terminator.
  const int32_t named = VlnGetTableName(relation, path, 255, 1);
  if (named < 0) VlnDatabaseError(table.SessionHandle(), "Reading the table information", named);
  pathInfo_->setText(QString::fromStdU16String(hvAnsiToWide(path)));
  nameInfo_->setText(QString::fromStdU16String(hvAnsiToWide(table.GetTableBaseName())));
  // The values lie at fixed byte offsets: the record count at 0, two 16-bit words at 4 and 6, and
  // the two sizes at 8 and 12. The order of the labels on the form is independent of this.
  recordCountInfo_->setText(QString::number(ThvMemory::ReadInteger(info, 0)));
  fieldsInfo_->setText(QString::number(static_cast<int16_t>(ThvMemory::ReadWord(info, 4))));
  recordSizeInfo_->setText(QString::number(static_cast<int16_t>(ThvMemory::ReadWord(info, 6))));
  fileSizeInfo_->setText(QString::number(ThvMemory::ReadInteger(info, 8)));
  tableSizeInfo_->setText(QString::number(ThvMemory::ReadInteger(info, 12)));
}

// The message box gets the form's parent as owner, because the form itself is not shown yet when
// filling fails.
void ShowTableStatistics(TVlnTableStatistikFrm& form, VlnDataSet::TVlnTable& table) {
  try {
    form.SetTable(table);
  } catch (const std::exception& e) {
    QelShowError(form.parentWidget(), QString::fromUtf8(e.what()));
    return;
  }
  QelExecDialog(form);
}
