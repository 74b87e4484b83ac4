// A prepared report: the pages a run of the band engine produced, each a
// list of objects at their final place with their texts filled in.  It is
// what printing, previewing and exporting read; the objects point back at
// the report views they came from for font, frame and colours, so the
// report must outlive its prepared pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/reports/model/frReport.h"

struct PreparedObject {
  const TfrView* Source = nullptr;  // a memo, rich text, picture or line view
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<std::string> Lines;  // memo: its lines with values filled in; rich text: its lines' plain text
  int32_t LineHeight = 0;          // memo: of each of its lines
  std::vector<int32_t> LineTops;   // rich text: each line's top, from the object's top
  std::string RichText;            // rich text: the document shown (RTF, or plain text)
  double RichFrom = 0, RichTo = 0;  // rich text: the part of the laid-out document shown
  std::string Picture;             // picture: the bytes to show (empty: none)
  bool Unprintable = false;        // picture: a format that cannot be printed
};

struct PreparedPage {
  int32_t Width = 0, Height = 0;  // report units, orientation applied
  std::vector<PreparedObject> Objects;
};

struct PreparedReport {
  std::vector<PreparedPage> Pages;
};
