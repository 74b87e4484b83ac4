// Report runs in the language (see hvReportRunner.h).
#include "app/reports/run/hvReportRunner.h"

#include "app/print/QelCurrentPrinter.h"
#include "app/reports/model/ReportPictureLoader.h"
#include "app/reports/model/frReportExport.h"
#include "app/reports/model/hvReport.h"
#include "app/reports/paint/ReportPagePainter.h"
#include "app/reports/print/ReportPrinting.h"
#include "app/shell/model/QelFileBytes.h"
#include "app/shell/model/QelTextFolding.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/VlnVariant.h"
#include "language/scripting/VlnEasyModule.h"

namespace {

// "[Table.Field]" (or without brackets) split at its first dot.
bool SplitDataField(const std::string& text, std::string& table, std::string& field) {
  std::string s = text;
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  const size_t dot = s.find('.');
  // "[Kunden.Name]" gives "Kunden" and "Name", while "Kunden.", ".Name" and text without a dot are
  // refused and leave both results untouched.
  if (dot == std::string::npos || dot == 0 || dot + 1 == s.size()) return false;
  table = s.substr(0, dot);
  field = s.substr(dot + 1);
  // A quoted field name loses its quotes, so Kunden."Name" also finds the field Name.
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
  return true;
}

}  // namespace

ThvReportRunner::ThvReportRunner(ThvReport& adapter) : adapter_(adapter) {}

ThvReportRunner::~ThvReportRunner() {
  // An exception leaving a destructor would end the program, so a failure to unregister is dropped
  // here.
  try {
    ReportEndDoc();
  } catch (...) {
  }
}

// Rebuilds the module's table handles from nothing: the primary table first, then the other active
// tables. The loop skips the primary table so that its handle is not added twice.
void BindReportModule(ThvReport& report, TVlnEasyModule& module) {
  module.ClearTableHandles();
  VlnDataSet::TVlnTable* primary = report.GetPrimaryTable();
  if (primary != nullptr) {
    module.PrimaryTable = primary->ScriptingTable();
    module.AddTableHandle(static_cast<int16_t>(primary->CursorHandle()));
  }
  for (const auto& table : report.Tables)
    if (table.get() != primary && table->Active()) module.AddTableHandle(static_cast<int16_t>(table->CursorHandle()));
}

void ThvReportRunner::PrepareReport() {
  TfrReport& report = *adapter_.Report;
  if (report.IsForeign()) throw Exception(std::string(kReportForeign));
  if (VlnDataSet::TVlnTable* primary = adapter_.GetPrimaryTable(); primary && primary->Active()) {
    // The order the table stands in now, which a data window may have given
    // its cursor: an index name, or none.
    char order[1024] = {};
    std::string currentIndex;
    if (VlnGetOrderName(primary->CursorHandle(), order, sizeof order - 1) >= 0) currentIndex = order;
    // These two name the record-number and mark orders rather than an index, so they are passed on
    // as none; "ByName" would be kept.
    if (currentIndex == "Nummer" || currentIndex == "Markierung") currentIndex.clear();
    adapter_.ApplyOrderAndSelection(currentIndex);
  }
  PrepareReportForRun(report);
  ReportEngineEvents events;
  events.FindDataSet = [this](const std::string& name) { return adapter_.FindReportDataSet(name); };
  events.GetValue = [this](const std::string& e, std::string& v) { return ReportGetValue(e, v); };
  events.GetPicture = [this](const TfrPictureView& view, bool& unprintable) {
    return ReportGetPicture(view, unprintable);
  };
  events.BeginDoc = [this] { ReportBeginDoc(); };
  events.BeginPage = [this](int index) { ReportBeginPage(index); };
  events.EndDoc = [this] { ReportEndDoc(); };
  QtReportTextMeasure measure;
  // Emptied first, so a failed run leaves no pages of the run before. The object itself stays in
  // place, which keeps the address given to a preview valid.
  prepared_ = PreparedReport{};
  try {
    prepared_ = PrepareReportPages(report, events, measure);
  } catch (const Exception& e) {
    // The run may stop before its end event, so the script object is released here; if that has
    // already happened, the call does nothing.
    ReportEndDoc();
    throw Exception(ReportRunErrorMessage(e.what()));
  }
}

void ThvReportRunner::PrintPrepared(const std::string& pageNumbers, int copies, bool collate) {
  PrintPreparedReport(prepared_, QelCurrentPrinter(), pageNumbers, copies, collate, adapter_.FileName);
}

void ThvReportRunner::ExportPrepared(const std::string& fileName, int fileFormat) {
  // Every format but 3 is written as text, and only 1 asks for the DOS form, so an unknown number
  // comes out as Windows text.
  const std::string bytes =
      fileFormat == 3 ? ExportReportHtml(prepared_) : ExportReportText(prepared_, fileFormat == 1);
  QelSaveWholeFile(fileName, bytes);
}

void ThvReportRunner::ReportBeginDoc() {
  // A handle of -1 means that no object is registered. Any other value ends the call, so a
  // repeated begin does not register a second one.
  if (module_ == nullptr || module_->Scripting == nullptr || scriptObject_ != -1) return;
  // "Report" has no members of its own: its callback has nothing to do.
  scriptObject_ = module_->Scripting->RegisterObject(
      "Report", [](int32_t, int32_t, int16_t&, TUserStackBuilder*, bool) {});
}

void ThvReportRunner::ReportBeginPage(int pageIndex) {
  VlnDataSet::TVlnTable* primary = adapter_.GetPrimaryTable();
  if (primary == nullptr || primary->SessionHandle() <= 0) return;
  // Page indexes start at 0 but "Seite" counts from 1, so index 0 sets it to "1".
  VlnSetVariable(primary->SessionHandle(), "Seite", std::to_string(pageIndex + 1).c_str());
}

bool ThvReportRunner::ReportGetValue(const std::string& expression, std::string& value) {
  if (module_ == nullptr) return false;
  try {
    TVlnVariant result;
    // Without a registered "Report" object the expression is evaluated with handle 0.
    module_->Evaluate(scriptObject_ == -1 ? 0 : scriptObject_, expression, result);
    value = VlnVarToStr(result);
    return true;
  } catch (...) {
    // A report shows the text of an expression it cannot evaluate.
    return false;
  }
}

void ThvReportRunner::ReportEndDoc() {
  if (scriptObject_ == -1) return;
  const int32_t handle = scriptObject_;
  // Forgotten before the call, so that if unregistering throws, a later call from the destructor
  // does not try the same handle again. Once the module has been taken away, the handle is only
  // forgotten, so this has to run while the module is still set.
  scriptObject_ = -1;
  if (module_ != nullptr && module_->Scripting != nullptr) module_->Scripting->UnregisterObject(handle);
}

std::string ThvReportRunner::ReportGetPicture(const TfrPictureView& view, bool& unprintable) {
  std::string tableName, fieldName;
  // Only a first memo line that names a data field reads from a table; otherwise the picture
  // stored in the view is used.
  if (view.Memo.empty() || !SplitDataField(view.Memo.front(), tableName, fieldName)) return view.Picture;
  VlnDataSet::TVlnTable* table = adapter_.FindTable(tableName);
  TField* field = table != nullptr && table->Active() ? table->FindField(fieldName) : nullptr;
  // A named field that is not found, or whose table is closed, gives an empty picture and not the
  // stored one.
  if (field == nullptr) return {};
  // Each view gets one loader, made at its first picture and reused for the following records. The
  // key is the view's address.
  auto& loader = pictureLoaders_[&view];
  if (!loader) loader = std::make_unique<ReportPictureLoader>();
  const ReportPicture picture = loader->Load(*field);
  unprintable = picture.Unprintable;
  return picture.Bytes;
}
