// What a data window hands its host when records of another table are to
// be shown, entered, chosen or marked in a second, modal window, and what
// comes back.  The host answers with the selection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TDataSource;
namespace VlnDataSet {
class TVlnTable;
}

// Showing or entering the records linked to the master's current record.
struct TQelLinkedRecordsRequest {
  TDataSource* MasterSource = nullptr;
  // Out: what the modal run chose or entered.
  std::vector<int32_t> Selection;
  // The record number is an automatic number (else a physical one).
  bool KeyFlag = false;
  // The form view (else the table view).
  bool FormView = true;
  // Passed through to the modal run.
  std::string LinkValues;
  std::string SortOrder;
  std::string FormName;
  std::string Comment;
  int32_t Mode = 10;
  int32_t RecordNo = 0;
  std::string MasterFields;
  std::string DetailFields;
  std::string LinkedTable;
};

// Choosing (or, with the marking flag, marking) records of a table
// component that the asking window owns.
struct TQelSelectRecordsRequest {
  // A form file name (with ".frm"), or empty for the table's own form.
  std::string FormFile;
  // In: the records to mark first; out: the run's selection.
  std::vector<int32_t> Selection;
  bool Marking = false;
  std::string LinkValues;
  VlnDataSet::TVlnTable* Table = nullptr;
  std::string Comment;
};
