/*
 * Lays out a small report in code and runs it over in-memory data. Bands and memos are tied
 * together by position: a memo is placed at the top of the band it fills. During a run the engine
 * asks the event handlers for data sets and values, and BeginPage updates the page number that
 * "[Seite]" then reads. The handlers capture this, so the object must stay where it was
 * constructed.
 */
#include "app/reports/testsupport/CustomerReport.h"

#include "app/reports/paint/ReportPagePainter.h"

// The customers are listed city by city, because the group band starts anew whenever the city
// changes; customer 2 has no orders and customer 1 has two.
CustomerReport::CustomerReport()
    : kunden("Kunden", {{{"Nr", "1"}, {"Name", "Albrecht"}, {"Ort", "Bonn"}},
                        {{"Nr", "2"}, {"Name", "Berger"}, {"Ort", "Bonn"}},
                        {{"Nr", "3"}, {"Name", "Claasen"}, {"Ort", "K\xf6ln"}},
                        {{"Nr", "4"}, {"Name", "D\xfcrr"}, {"Ort", "K\xf6ln"}}}),
      bestellungen("Bestellungen", {{{"Kunde", "1"}, {"Betrag", "10.5"}},
                                    {{"Kunde", "1"}, {"Betrag", "1234.5"}},
                                    {{"Kunde", "3"}, {"Betrag", "-0.25"}},
                                    {{"Kunde", "4"}, {"Betrag", "99"}}}) {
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
  // The index counts from 0, so the first page sets 1.
  events.BeginPage = [this](int index) { seite = index + 1; };

  TfrPage& page = report.AddPage();
  page.PaperSize = 70;  // A6
  // Paper is measured in tenths of a millimetre: 1050 by 1480 is 105 by 148 mm.
  page.PaperWidth = 1050;
  page.PaperHeight = 1480;
  page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 36;  // 10 mm
  AddBand(btReportTitle, "Titel", 36, 30, "Kundenliste");
  TfrBandView& header = AddBand(btPageHeader, "Kopf", 70, 20, "Kundenliste (Fortsetzung)");
  header.Flags = 0;  // not on page 1
  AddBand(btGroupHeader, "Gruppe", 100, 20, "Ort: [Kunden.Ort]", "[Kunden.Ort]");
  AddBand(btMasterData, "Kunde", 130, 20, "[Kunden.Nr] [Kunden.Name]", "FR_Kunden");
  // No text, hence no memo from AddBand; the amount memo below shares its top 160 and height 16
  // and so fills it.
  AddBand(btDetailData, "Pos", 160, 16, "", "FR_Bestellungen");
  TfrMemoView& amount = AddMemo("Betrag", 120, 160, 100, 16, {"[Bestellungen.Betrag]"});
  amount.FormatKind = fmtNumber;
  amount.FormatText = "#,##0.00";
  amount.Alignment = frtaRight;
  TfrBandView& footer = AddBand(btGroupFooter, "GruppeEnde", 180, 20, "Ende [Kunden.Ort]");
  footer.Flags |= flBandNewPageAfter;
  TfrBandView& summary = AddBand(btReportSummary, "Summe", 210, 20);
  summary.Flags |= flStretched | flBandBreaked;
  std::vector<std::string> closing;
  // closingLines is read here, during construction, so a later change to it does not alter the
  // memo.
  for (int i = 1; i <= closingLines; ++i) closing.push_back("Zeile " + std::to_string(i));
  TfrMemoView& memo = AddMemo("Schluss", 36, 210, 200, 20, closing);
  memo.Flags = flStretched;
  memo.FrameLines = frbAll;
  AddBand(btPageFooter, "Fuss", 480, 20, "Seite [Seite] von [TOTALPAGES]");
}

TfrBandView& CustomerReport::AddBand(TfrBandType type, const std::string& name, int32_t top, int32_t height,
                                     const std::string& text, const std::string& condition) {
  auto band = std::make_unique<TfrBandView>(type);
  band->Name = name;
  band->Left = 0;
  band->Top = top;
  // The full paper width in view units: 36 units are 10 mm, so 105 mm are 378.
  band->Width = 378;
  band->Height = height;
  band->Condition = condition;
  auto& added = static_cast<TfrBandView&>(Page().Add(std::move(band)));
  if (!text.empty()) AddMemo(name + "Text", 36, top, 300, height, {text});
  return added;
}

TfrMemoView& CustomerReport::AddMemo(const std::string& name, int32_t left, int32_t top, int32_t width,
                                     int32_t height, std::vector<std::string> lines) {
  auto memo = std::make_unique<TfrMemoView>();
  memo->Name = name;
  memo->Left = left;
  memo->Top = top;
  memo->Width = width;
  memo->Height = height;
  memo->Memo = std::move(lines);
  memo->Flags = 0;
  return static_cast<TfrMemoView&>(Page().Add(std::move(memo)));
}

PreparedReport CustomerReport::Prepare() {
  PrepareReportForRun(report);
  QtReportTextMeasure measure;
  return PrepareReportPages(report, events, measure);
}
