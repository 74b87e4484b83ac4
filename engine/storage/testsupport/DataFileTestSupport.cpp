/*
 * Wires data files to the environment's counting file system and page manager, and packs and
 * unpacks records at the offsets the data file reports. The column order in AddSampleColumns ties
 * the helpers together: SampleRecord, NameOf and AmountOf find a column by its index, so a column
 * inserted in the middle means changing them too.
 */
#include "engine/storage/testsupport/DataFileTestSupport.h"

#include "foundation/hvMemory.h"

DataFileEnv::DataFileEnv() { os.SetRootDir(dir.Path().string()); }

std::unique_ptr<TVlnDataFile1> DataFileEnv::Make(const std::string& name) {
  auto storage = std::make_unique<TVlnClientStorage>(pm, 1, &fs);
  storage->SetName(name);
  // The handler captures this, and the storage was given pm and fs of the same object, so the
  // environment must outlive the file returned here.
  return std::make_unique<TVlnDataFile1>(std::move(storage),
                                         [this](int n, const std::string& a) { errors.emplace_back(n, a); });
}

int AddSampleColumns(TVlnDataFile1& f) {
  int r = 0;
  r += f.AddField("Name", 1, u"", u"", 0, 20);
  r += f.AddField("Menge", 2, u"", u"", 0x20, 0);
  r += f.AddField("Preis", 3, u"", u"", 0, 2);
  r += f.AddField("Farbe", 8, u"", u"rot, grün ,blau", 0, 0);
  r += f.AddField("Zeit", 13, u"", u"", 0, 3);
  r += f.AddField("Nr", 9, u"", u"", 0, 1);
  // Added last, so that leaving it out below level 3 moves none of the indexes used by
  // SampleRecord.
  if (f.Level() >= 3) r += f.AddField("Gross", 16, u"", u"", 0, 0);
  return r;
}

std::vector<uint8_t> SampleRecord(TVlnDataFile1& f, const std::string& name, int16_t amount, int32_t id) {
  std::vector<uint8_t> rec(f.RecordLength(), 0);
  const auto& at = f.ColumnOffsets();
  ThvMemory::WriteShortStr(rec.data(), static_cast<size_t>(at[0]), name, 20);
  ThvMemory::WriteWord(rec.data(), static_cast<size_t>(at[1]), static_cast<uint16_t>(amount));
  ThvMemory::WriteByte(rec.data(), static_cast<size_t>(at[1]) + 2, 1);
  // Index 3 is Farbe and index 5 is Nr. Preis and Zeit keep the zeros the vector was filled with.
  ThvMemory::WriteByte(rec.data(), static_cast<size_t>(at[3]), 2);
  ThvMemory::WriteInteger(rec.data(), static_cast<size_t>(at[5]), id);
  return rec;
}

std::string NameOf(TVlnDataFile1& f, const std::vector<uint8_t>& record) {
  return ThvMemory::ReadShortStr(record.data(), static_cast<size_t>(f.ColumnOffsets()[0]));
}

int16_t AmountOf(TVlnDataFile1& f, const std::vector<uint8_t>& record) {
  return static_cast<int16_t>(ThvMemory::ReadWord(record.data(), static_cast<size_t>(f.ColumnOffsets()[1])));
}
