// The band engine laying out a report of N customers (default 10,000) in
// groups of 50 by city, each with three orders as detail lines, a group
// footer and a page footer with "[Seite] von [TOTALPAGES]": prepared pages
// per second in one and in two passes, and the peak memory of the run.
// Usage: report_engine [customers]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/reports/model/frReportEngine.h"
#include "bench/process_memory/ProcessMemory.h"

namespace {

// A cursor that stores no records: the row number pos_ is its whole state, and the GetValue event
// in main makes the texts from it.
class Customers : public ReportDataSet {
 public:
  explicit Customers(int n) : n_(n) {}
  void First() override { pos_ = 0; }
  void Next() override { ++pos_; }
  void Prior() override {
    // Stops at row 0, so stepping back cannot give GetValue a negative row.
    if (pos_ > 0) --pos_;
  }
  // True straight after First() when n_ is 0, as with an argument atoi cannot read.
  bool Eof() override { return pos_ >= n_; }
  int pos_ = 0;

 private:
  int n_;
};

// Has no link to a customer: the same rows 0, 1 and 2 serve each of them, and the amounts differ
// because GetValue adds the customer's row.
class Orders : public ReportDataSet {
 public:
  void First() override { pos_ = 0; }
  void Next() override { ++pos_; }
  void Prior() override {
    if (pos_ > 0) --pos_;
  }
  bool Eof() override { return pos_ >= 3; }
  int pos_ = 0;
};

// Fixed metrics instead of real fonts, so the layout does not depend on the fonts installed.
class Measure : public ReportTextMeasure {
 public:
  int32_t LineHeight(const ReportFont&) override { return 14; }
  int32_t TextWidth(const ReportFont&, const std::string& text) override {
    // Counts bytes, not characters: "Ort 12" is 6 bytes and so 36 wide, while an umlaut in UTF-8
    // would count twice.
    return static_cast<int32_t>(text.size()) * 6;
  }
};

// Gives the memo the same Top and Height as its band, so the two lie level on the page. The
// condition is the group expression for a header, the data set's name for a data band and empty
// for a footer.
void AddBand(TfrPage& page, TfrBandType type, int32_t top, int32_t height, const std::string& condition,
             const std::string& text) {
  auto band = std::make_unique<TfrBandView>(type);
  band->Top = top;
  band->Height = height;
  band->Width = 700;
  band->Condition = condition;
  page.Add(std::move(band));
  auto memo = std::make_unique<TfrMemoView>();
  memo->Left = 36;
  memo->Top = top;
  memo->Width = 600;
  memo->Height = height;
  memo->Memo = {text};
  page.Add(std::move(memo));
}

}  // namespace

int main(int argc, char** argv) {
  const int customers = argc > 1 ? std::atoi(argv[1]) : 10000;
  for (bool twoPasses : {false, true}) {
    TfrReport report;
    TfrPage& page = report.AddPage();
    page.MarginTop = page.MarginBottom = 36;
    AddBand(page, btGroupHeader, 40, 20, "[Kunden.Ort]", "Ort [Kunden.Ort]");
    AddBand(page, btMasterData, 70, 18, "FR_Kunden", "[Kunden.Nr] [Kunden.Name]");
    AddBand(page, btDetailData, 100, 14, "FR_Bestellungen", "Bestellung [Bestellungen.Betrag]");
    AddBand(page, btGroupFooter, 120, 14, "", "Summe [Kunden.Ort]");
    // The runs differ in this text alone: the total is not known until the last page is laid out.
    AddBand(page, btPageFooter, 160, 20, "", twoPasses ? "Seite [Seite] von [TOTALPAGES]" : "Seite [Seite]");
    PrepareReportForRun(report);
    Customers kunden(customers);
    Orders bestellungen;
    int seite = 0;
    ReportEngineEvents events;
    events.FindDataSet = [&](const std::string& name) -> ReportDataSet* {
      if (name == "FR_Kunden") return &kunden;
      if (name == "FR_Bestellungen") return &bestellungen;
      return nullptr;
    };
    // Reads the cursors by reference, so the answers follow them as they move: customer row 120
    // and order row 2 give "Ort 2", number 121 and amount 10 * 2 + 120 = 140.
    events.GetValue = [&](const std::string& e, std::string& v) {
      if (e == "Seite") v = std::to_string(seite);
      else if (e == "Kunden.Ort") v = "Ort " + std::to_string(kunden.pos_ / 50);
      else if (e == "Kunden.Nr") v = std::to_string(kunden.pos_ + 1);
      else if (e == "Kunden.Name") v = "Kunde " + std::to_string(kunden.pos_ + 1);
      else if (e == "Bestellungen.Betrag") v = std::to_string(10 * bestellungen.pos_ + kunden.pos_);
      else return false;
      return true;
    };
    events.BeginPage = [&](int index) { seite = index + 1; };
    Measure measure;
    // Without the reset the second run could still show the first run's peak.
    ProcessMemory::ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    const PreparedReport prepared = PrepareReportPages(report, events, measure);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %d customers, %zu pages in %.3f s, %.0f pages/s, peak %lld KiB\n",
                twoPasses ? "two passes" : "one pass", customers, prepared.Pages.size(), seconds,
                static_cast<double>(prepared.Pages.size()) / seconds,
                static_cast<long long>(ProcessMemory::PeakKiB()));
  }
  return 0;
}
