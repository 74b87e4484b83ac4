// The records the table component hands to the flat interface when it
// creates or restructures a table (header, columns, keys), and the name
// rules of table and index files.  Every text goes in by a bounded copy
// and every byte not written stays zero, so two builds of the same
// definitions are equal byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/base/Fields.h"
#include "components/dataset/VlnDataSetFieldDefs.h"

struct TVlnTableHeaderSpec {
  std::string TableName;
  int32_t TableLevel = 4;
  std::string LangDriver;
  uint8_t EncryptionMethod = 0;
  int32_t Capacity = 10000000;
};

std::vector<uint8_t> VlnTableHeaderRecord(const TVlnTableHeaderSpec& spec);
// One column record per definition, in order; a type the engine tables do
// not take, an enumeration without values or a link or relation without
// its table raises the platform's database error.
std::vector<uint8_t> VlnTableColumnRecords(TVlnFieldDefs& defs);
// One key record per primary index definition, in list order.
std::vector<uint8_t> VlnTableKeyRecords(TIndexDefs& defs, const std::string& dataSetName, int16_t& count,
                                         TVlnFieldDefs* fieldDefs = nullptr);
// One check record per constraint: its display name and its imported
// condition (UTF-16).
std::vector<uint8_t> VlnTableCheckRecords(TCheckConstraints& constraints);
// One integrity record per foreign key, the field lists with "," for ";".
std::vector<uint8_t> VlnTableForeignKeyRecords(VlnDataSet::TVlnForeignKeyDefs& defs);
// Read back from the engine's records.
TCheckConstraint VlnReadCheckRecord(const uint8_t* record);
VlnDataSet::TVlnForeignKeyDef VlnReadForeignKeyRecord(const uint8_t* record);
VlnDataSet::TVlnFulltextIndexDef VlnReadFulltextIndexInfo(const uint8_t* info);

// The request of a word search through a keyword table: the relation
// column, its n:m relation table, the words.
std::vector<uint8_t> VlnFulltextSearchRequest(const std::string& relationColumn, const std::string& relationTable,
                                              const std::string& words);
// The request that builds a keyword table: the keyword table's base name,
// the relation column, the columns (";" or ","-separated), the frequency
// limit and the stop-word file.
std::vector<uint8_t> VlnFulltextLinkRequest(const std::string& keywordTable, const std::string& relationField,
                                            const std::string& fields, int32_t frequencyLimit,
                                            const std::string& stopWordFile);

// From level 4 a ".IND" extension (any case) is dropped; up to level 3 a
// name without extension gets ".ind".
std::string VlnIndexFileName(const std::string& indexName, int32_t tableLevel);
// Whether CreateTable leaves the index to the engine: a name ending in
// ".id", ".inr" or ".in1" to ".in9", or beginning with "sys_".
bool VlnIsEngineIndexName(const std::string& indexName);
// The file name without directory, upper-cased, without ".DAT".
std::string VlnUpperTableBaseName(const std::string& tableName);
