// The band engine over small in-memory data sets with a fixed-size text
// measure: which bands print, in which order, on which page, and where.
#include "app/reports/model/frReportEngine.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "app/reports/model/hvReport.h"

namespace {

// Rows of named values; a detail set shows the rows whose link field
// equals its master's current value of the master field.
class FakeDataSet : public ReportDataSet {
 public:
  using Row = std::map<std::string, std::string>;
  FakeDataSet(std::string table, std::vector<Row> rows) : table_(std::move(table)), rows_(std::move(rows)) {}
  void FollowMaster(FakeDataSet* master, std::string masterField, std::string field) {
    master_ = master;
    masterField_ = std::move(masterField);
    field_ = std::move(field);
  }
  void First() override {
    pos_ = 0;
    Skip();
  }
  void Next() override {
    ++pos_;
    Skip();
  }
  void Prior() override {
    while (pos_ > 0) {
      --pos_;
      if (Matches()) return;
    }
  }
  bool Eof() override { return pos_ >= rows_.size(); }
  bool Value(const std::string& name, std::string& value) const {
    if (pos_ >= rows_.size() || name.rfind(table_ + ".", 0) != 0) return false;
    auto it = rows_[pos_].find(name.substr(table_.size() + 1));
    if (it == rows_[pos_].end()) return false;
    value = it->second;
    return true;
  }

 private:
  bool Matches() const {
    if (!master_) return true;
    std::string key;
    master_->Value(master_->table_ + "." + masterField_, key);
    return rows_[pos_].at(field_) == key;
  }
  void Skip() {
    while (pos_ < rows_.size() && !Matches()) ++pos_;
  }
  std::string table_;
  std::vector<Row> rows_;
  size_t pos_ = 0;
  FakeDataSet* master_ = nullptr;
  std::string masterField_, field_;
};

// Every line 10 units high, every character 5 units wide.
class FixedMeasure : public ReportTextMeasure {
 public:
  int32_t LineHeight(const ReportFont&) override { return 10; }
  int32_t TextWidth(const ReportFont&, const std::string& text) override {
    return static_cast<int32_t>(text.size()) * 5;
  }
};

struct Fixture {
  TfrReport report;
  FakeDataSet kunden{"Kunden",
                     {{{"Nr", "1"}, {"Name", "Albrecht"}, {"Ort", "Bonn"}},
                      {{"Nr", "2"}, {"Name", "Berger"}, {"Ort", "Bonn"}},
                      {{"Nr", "3"}, {"Name", "Claasen"}, {"Ort", "K\xf6ln"}}}};
  FakeDataSet bestellungen{"Bestellungen",
                           {{{"Kunde", "1"}, {"Betrag", "10.5"}},
                            {{"Kunde", "1"}, {"Betrag", "1234567.891"}},
                            {{"Kunde", "3"}, {"Betrag", "-0.25"}}}};
  FixedMeasure measure;
  ReportEngineEvents events;
  int seite = 0;
  std::vector<std::string> calls;

  Fixture() {
    bestellungen.FollowMaster(&kunden, "Nr", "Kunde");
    events.FindDataSet = [this](const std::string& name) -> ReportDataSet* {
      if (name == "FR_Kunden") return &kunden;
      if (name == "FR_Bestellungen") return &bestellungen;
      return nullptr;
    };
    events.GetValue = [this](const std::string& e, std::string& v) {
      if (e == "Seite") {
        v = std::to_string(seite);
        return true;
      }
      return kunden.Value(e, v) || bestellungen.Value(e, v);
    };
    events.BeginDoc = [this] { calls.push_back("begin"); };
    events.BeginPage = [this](int index) { seite = index + 1; };
    events.EndDoc = [this] { calls.push_back("end"); };
  }

  TfrPage& Page() { return report.GetPageCount() ? report.GetPage(0) : report.AddPage(); }

  // A band at `top` of the height and a memo filling its width with the text.
  TfrBandView& AddBand(TfrBandType type, const std::string& name, int32_t top, int32_t height,
                       const std::string& text = "", const std::string& condition = "") {
    auto band = std::make_unique<TfrBandView>(type);
    band->Name = name;
    band->Left = 0;
    band->Top = top;
    band->Width = 700;
    band->Height = height;
    band->Condition = condition;
    TfrBandView& added = static_cast<TfrBandView&>(Page().Add(std::move(band)));
    if (!text.empty()) AddMemo(name + "Text", top, height, {text});
    return added;
  }

  TfrMemoView& AddMemo(const std::string& name, int32_t top, int32_t height, std::vector<std::string> lines,
                       int32_t width = 600) {
    auto memo = std::make_unique<TfrMemoView>();
    memo->Name = name;
    memo->Left = 20;
    memo->Top = top;
    memo->Width = width;
    memo->Height = height;
    memo->Memo = std::move(lines);
    memo->Flags = 0;
    return static_cast<TfrMemoView&>(Page().Add(std::move(memo)));
  }

  // "page N" lines, then one line per object: top and its text.
  std::string Run() {
    const PreparedReport prepared = PrepareReportPages(report, events, measure);
    std::ostringstream o;
    for (size_t p = 0; p < prepared.Pages.size(); ++p) {
      o << "page " << p + 1 << "\n";
      for (const PreparedObject& obj : prepared.Pages[p].Objects) {
        o << obj.Top << " ";
        for (size_t i = 0; i < obj.Lines.size(); ++i) o << (i ? "|" : "") << obj.Lines[i];
        o << "\n";
      }
    }
    return o.str();
  }
};

TEST(ReportEngine, CustomersGroupedByCityWithTheirOrders) {
  Fixture f;
  f.report.DoublePass = true;
  f.AddBand(btReportTitle, "Titel", 0, 20, "Kundenliste");
  TfrBandView& header = f.AddBand(btPageHeader, "Kopf", 30, 20, "Seitenkopf");
  header.Flags = 0;  // not on page 1
  f.AddBand(btGroupHeader, "Gruppe", 60, 20, "Ort: [Kunden.Ort]", "[Kunden.Ort]");
  f.AddBand(btMasterData, "Kunde", 90, 20, "[Kunden.Nr] [Kunden.Name]", "FR_Kunden");
  f.AddBand(btDetailHeader, "PosKopf", 120, 10, "Bestellungen:");
  f.AddBand(btDetailData, "Pos", 140, 10, "", "FR_Bestellungen");
  TfrMemoView& amount = f.AddMemo("Betrag", 140, 10, {"[Bestellungen.Betrag]"}, 200);
  amount.FormatKind = fmtNumber;
  amount.FormatText = "#,##0.00";
  f.AddBand(btGroupFooter, "GruppeEnde", 160, 10, "Ende [Kunden.Ort]");
  f.AddBand(btPageFooter, "Fuss", 200, 20, "Seite [Seite] von [TOTALPAGES]");
  f.AddBand(btReportSummary, "Summe", 180, 10, "Ende der Liste");
  // 210 x 60 mm across: 216 units high.
  f.Page().PaperHeight = 600;
  f.Page().Orientation = poLandscape;
  EXPECT_EQ(f.Run(),
            "page 1\n"
            "0 Kundenliste\n"
            "20 Ort: Bonn\n"
            "40 1 Albrecht\n"
            "60 Bestellungen:\n"
            "70 10,50\n"
            "80 1.234.567,89\n"
            "90 2 Berger\n"
            "110 Ende Bonn\n"
            "120 Ort: K\xf6ln\n"
            "140 3 Claasen\n"
            "160 Bestellungen:\n"
            "170 -0,25\n"
            "180 Ende K\xf6ln\n"
            "196 Seite 1 von 2\n"
            "page 2\n"
            "0 Seitenkopf\n"
            "20 Ende der Liste\n"
            "196 Seite 2 von 2\n");
  // Two passes, each with its begin and end.
  EXPECT_EQ(f.calls, (std::vector<std::string>{"begin", "end", "begin", "end"}));
}

}  // namespace
