// Linked records and lookups of a data window: picking the record a link
// field points to, the records of a relation field, the values of a lookup
// control, and opening a second window on the records linked to the
// current one, to view them or to enter new ones.  Every second window is
// the host's (OnShowLinkedRecords, OnSelectLinkedRecords) and runs as a
// modal mode; this side hands over what the window knows and takes back
// the answer.  Texts are the window's (Windows-1252).
//
// Invariants: a table component the host gives for a lookup is freed when
// the lookup ends, also after an error; a cancelled choice changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QObject;
class QString;
class QWidget;
class TDataSet;
class TQelDataWindow;
class TQelLookupTableEdit;
class TUserStackBuilder;

// Purpose of choosing a linked table.
enum : int32_t { kQelLinkedForViewing = 0, kQelLinkedForAppending = 1 };

// The linked table, when no name is given: the linked-table dialog over
// the main table.  False when there is none (the user is told) or the
// choice was cancelled.
bool QelChooseLinkedTable(TQelDataWindow& window, int32_t purpose, std::string& table, std::string& detailFields,
                          std::string& masterFields);

// Shows the records linked from the table (chosen when empty) in mode 10.
void QelViewLinkedRecords(TQelDataWindow& window, const std::string& table, bool formView, const std::string& formName,
                          const std::string& comment);
// Enters new linked records (mode 8 one, 9 several); the selection the
// host gave back.  The controls' enabled states and the formulas follow.
std::vector<int32_t> QelAppendLinkedRecords(TQelDataWindow& window, const std::string& table,
                                            const std::string& detailFields, int32_t mode, const std::string& formName,
                                            const std::string& comment, bool formView);

// Picks a record of the lookup table for the field of the data set (a link
// field gets the record's id, another field the joined lookup columns),
// or, without a field, for the lookup edit's text.
void QelLookupLinkField(TQelDataWindow& window, TDataSet* dataSet, const std::string& fieldName,
                        const std::string& typed, const std::string& lookupColumns, const std::string& indexName,
                        const std::string& filter, const std::string& lookupTable, const std::string& comment,
                        const std::string& formName, TQelLookupTableEdit* edit);
// Marks the records of the lookup table for a relation: the ones related
// to the current record come marked; on OK the text becomes the chosen
// records' key texts joined by "/".  True when the text was set.
bool QelLookupRelationField(TQelDataWindow& window, std::string& text, const std::string& indexName,
                            const std::string& filter, const std::string& lookupTable, const std::string& comment,
                            const std::string& formName);

// The lookup requests of a lookup table edit and a relation edit (only in
// edit or append mode).
void QelControlLookup(TQelDataWindow& window, QObject* sender);
void QelControlLookupRelation(TQelDataWindow& window, QObject* sender);
// Puts the lookup requests on a control of the form, or takes them off.
void QelHookLookupControl(TQelDataWindow& window, QWidget* control, bool install);

// "K&opplung..." (F4): the focused link or relation control's lookup, else
// the message that says where the command works.
void QelCouplingAction(TQelDataWindow& window);
// The command: the field (the focused control's when empty) of the main
// table looked up by its link or relation.
void QelCoupling(TQelDataWindow& window, const std::string& fieldName, const std::string& comment,
                 const std::string& formName);

// The window's linked-record actions; false for another action.
bool QelLinkedRecordsAction(TQelDataWindow& window, const QString& name);
// Commands 1018, 1022, 1023 and 1028; false for another command.
bool QelLinkedRecordsCommand(TQelDataWindow& window, int32_t command, TUserStackBuilder* frame);
