// Restructuring a table: a new table is built beside the old one under a
// temporary name, the records are copied into it column pair by column
// pair, its indexes and full-text indexes made, and then the new files
// replace the old ones in one swap that a crash cannot leave half done
// (engine/relations/table/VlnTableSwap.h).
//
// Names: the new table is "~$<name>" beside the old one and the old files
// go aside as "~#<name>#<file>" during the swap; table creation refuses both
// prefixes to anybody else, so no other table can own them.  Below level 4
// the new user indexes are built as "<index>.$$i" and take ".ind" in the
// swap.
//
// Invariants:
// - Until the swap's marker is written the old table's files are untouched;
//   a failure before it deletes what was built and reopens the old table in
//   its slot with its flags.
// - The swap guard is held from the moment the old table is reopened
//   exclusively until the new one is open in the slot, so that no other
//   process opens (and recovers) the table in between.
#include <algorithm>
#include <functional>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/schema/VlnSoleUse.h"
#include "engine/relations/table/VlnBuildLeftovers.h"
#include "engine/relations/schema/VlnTableSchema.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/table/VlnTableSwap.h"
#include "engine/session/VlnParse.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnLocks.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"

namespace {

constexpr uint16_t kRestructureRights = 0x000B;
constexpr uint16_t kRestructureFlags = 271;
constexpr int kMaxOpenRelations = 252;
constexpr const char* kBuildIndexExtension = ".$$i";

std::string TemporaryTablePath(const std::string& path) {
  const FileNameParts parts = VlnSplitFileName(path);
  return parts.directory + "~$" + parts.baseName + parts.extension;
}

std::string AsideName(const std::string& directory, const std::string& tableBase, const std::string& file) {
  const FileNameParts parts = VlnSplitFileName(file);
  return directory + "~#" + tableBase + "#" + parts.baseName + parts.extension;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && VlnCompareStr(text.substr(0, prefix.size()), prefix) == 0;
}

// The names of the files in directory whose names start with prefix.
std::vector<std::string> FilesStartingWith(ThvFileSystem& fs, const std::string& directory, const std::string& prefix) {
  std::vector<std::string> names;
  ThvFindFileRec found;
  for (bool more = fs.FindFirst(directory + "*", 0, found); more; more = fs.FindNext(found))
    if (StartsWithNoCase(found.name, prefix)) names.push_back(directory + found.name);
  fs.FindClose(found);
  return names;
}

// The files a restructure of the table at path may have left: the new
// table under its temporary name and, below level 4, its indexes.
void DeleteBuildLeftovers(ThvFileSystem& fs, const std::string& path, const std::vector<std::string>& buildIndexes) {
  VlnDeleteBuildLeftovers(fs, path);
  for (const std::string& file : buildIndexes) fs.DeleteFile(file);
}

// The definition text with every renamed column's name replaced, through
// placeholders so that exchanged names do not run into each other.
std::string RenameColumnsIn(std::string text, const std::vector<std::pair<std::string, std::string>>& renames) {
  for (size_t i = 0; i < renames.size(); ++i)
    text = VlnReplaceIdentifier(text, renames[i].first, "zzRenamedColumn" + std::to_string(i) + "zz");
  for (size_t i = 0; i < renames.size(); ++i)
    text = VlnReplaceIdentifier(text, "zzRenamedColumn" + std::to_string(i) + "zz", renames[i].second);
  return text;
}

// The new columns with the table key text of each record-id column naming
// the columns by their new names.  A name is replaced only where the old
// name names no new column: a text written with the new names already (an
// exchange of two names, say) stays as it is.
TVlnFieldSpecList WithRenamedTableKey(TVlnTable& old, const TVlnFieldSpecList& columns) {
  std::vector<std::pair<std::string, std::string>> renames;
  auto isNewName = [&columns](const std::string& name) {
    return std::any_of(columns.begin(), columns.end(),
                       [&name](const TVlnFieldSpec& spec) { return VlnCompareStr(spec.Name(), name) == 0; });
  };
  for (const TVlnFieldSpec& spec : columns) {
    const int n = spec.ColumnNo();
    if (n <= 0 || n > old.ColumnCount()) continue;
    if (VlnCompareStr(old.ColumnName(n), spec.Name()) != 0 && !isNewName(old.ColumnName(n)))
      renames.emplace_back(old.ColumnName(n), spec.Name());
  }
  TVlnFieldSpecList renamed = columns;
  if (renames.empty()) return renamed;
  for (TVlnFieldSpec& spec : renamed)
    if (spec.ColumnType() == kTypeRecordId && !spec.TypeText().empty())
      ThvMemory::WritePChar(spec.bytes.data(), 300, RenameColumnsIn(spec.TypeText(), renames), kMaxColumnTextLength);
  return renamed;
}

int16_t RecordFailure(TVlnServices* services, const Exception& e) {
  if (const auto* engine = dynamic_cast<const EVlnEngine*>(&e)) {
    services->SetError(engine->ErrorNumber(), engine->Description());
    return static_cast<int16_t>(-engine->ErrorNumber());
  }
  services->SetError(vleException, e.Message());
  return -vleException;
}

// Every file of the table that exists: the data file, its index and
// full-text index files, its memo, blob and index-list side files.
std::vector<std::string> TableFilesOf(TVlnTable& table, ThvFileSystem& fs) {
  const FileNameParts parts = VlnSplitFileName(table.FilePath);
  std::vector<std::string> files = {table.FilePath};
  for (int index = table.GetFirstIndexNo(); index <= table.GetLastIndexNo(); ++index)
    if (TVlnIndexFile* file = table.GetIndex(index); file && !file->FileName.empty()) files.push_back(file->FileName);
  for (int n = 1; n <= table.GetFulltextIndexCount(); ++n)
    if (TVlnFulltextIndex* fulltext = table.GetFulltextIndex(n)) files.push_back(fulltext->FileName());
  for (const char* extension : {".mmo", ".blb", ".cin"}) files.push_back(parts.directory + parts.baseName + extension);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  std::vector<std::string> existing;
  for (const std::string& file : files)
    if (fs.FileExists(file)) existing.push_back(file);
  return existing;
}

bool FinishQuietly(ThvFileSystem& fs, const std::string& path) {
  try {
    return VlnFinishSwap(fs, path);
  } catch (const Exception&) {
    return false;
  }
}

// Link tables beyond those the new table shares with the old one: the
// link tables of old relation columns the new table no longer uses (dropped
// or renamed columns) go aside with the old table's files in the swap.  The
// link tables the build makes (new relation columns, renamed ones) are named
// in the build note first and deleted again when the restructure fails
// before the swap, or by the next restructure after a crash.
struct LinkTableChanges {
  std::vector<std::string> retired;
};

// The link tables the new columns need that do not exist yet, by the names
// a table of either level gives them.
std::vector<std::string> PlannedLinkTables(TVlnLocalSession& session, TVlnTable& old, const TVlnFieldSpecList& columns,
                                           const std::string& directory) {
  std::vector<std::string> planned;
  for (const TVlnFieldSpec& spec : columns) {
    if (spec.ColumnType() != kTypeRelation) continue;
    const std::string name = spec.Name();
    for (const std::string& side : {old.SideFileName(name), name + ".rel", name.substr(0, 8) + ".rel"}) {
      const std::string path = directory + side;
      if (VlnHasRelationColumnTo(old, side) || VlnTableFileExists(&session, path)) continue;
      if (std::find(planned.begin(), planned.end(), path) == planned.end()) planned.push_back(path);
    }
  }
  return planned;
}

// Copies the links of a renamed relation column into its new link table.
int16_t CopyLinks(TVlnLocalSession& session, const std::string& from, const std::string& to) {
  int fromSlot = session.FindTable(from);
  const bool openedHere = fromSlot <= 0;
  if (openedHere) fromSlot = session.OpenTable(from, std::u16string(), kRestructureFlags, false, 0, false, true);
  if (fromSlot <= 0) return static_cast<int16_t>(fromSlot < 0 ? fromSlot : -vleTableNotFound);
  const int16_t toSlot = session.OpenTable(to, std::u16string(), kRestructureFlags, false, 0, false, true);
  int32_t copied = toSlot;
  if (toSlot > 0) {
    TVlnColumnPairList pairs{};
    pairs[0] = 2;
    for (int16_t c = 1; c <= 2; ++c) pairs[static_cast<size_t>(c)] = pairs[static_cast<size_t>(kMaxColumnPairs + c)] = c;
    copied = session.CopyRecords(fromSlot, toSlot, nullptr, std::u16string(), pairs);
    // The copied links must reach the file before the swap counts on them
    // (closing may leave the table open to another user in this session).
    auto* to = dynamic_cast<TVlnTable*>(session.GetRelation(toSlot));
    if (copied >= 0 && (!to || to->Flush() < 0)) copied = -vleWriteError;
    session.CloseTable(toSlot, false, true);
  }
  if (openedHere) session.CloseTable(fromSlot, false, true);
  return copied < 0 ? static_cast<int16_t>(copied) : int16_t{0};
}

int16_t CarryLinkTables(TVlnLocalSession& session, TVlnTable& old, TVlnTable& built, const TVlnFieldSpecList& columns,
                        const std::string& directory, LinkTableChanges& changes) {
  for (int c = 1; c <= old.ColumnCount(); ++c) {
    if (old.ColumnType(c) != kTypeRelation) continue;
    const std::string side = old.SideFileName(old.ColumnName(c));
    if (!VlnHasRelationColumnTo(built, side)) changes.retired.push_back(directory + side);
  }
  int m = 0;
  for (const TVlnFieldSpec& spec : columns) {
    const int type = spec.ColumnType();
    if (type == 14 || type == 15 || type > kTypeGuid) continue;
    ++m;
    if (m > built.ColumnCount() || built.ColumnType(m) != kTypeRelation) continue;
    const std::string side = built.SideFileName(built.ColumnName(m));
    if (VlnHasRelationColumnTo(old, side)) continue;
    const int n = spec.ColumnNo();
    if (n <= 0 || n > old.ColumnCount() || old.ColumnType(n) != kTypeRelation) continue;
    const int16_t copied = CopyLinks(session, directory + old.SideFileName(old.ColumnName(n)), directory + side);
    if (copied < 0) return copied;
  }
  return 0;
}

}  // namespace

int16_t TVlnLocalSession::AlterTable(int slot, const std::string& languageDriver, const TVlnCopyProgress& progress,
                                     TVlnNamedDefs* candidateKeys, const TVlnCheckSpecList* checks,
                                     TVlnNamedDefs* foreignKeys, const TVlnFieldSpecList& columns, int32_t capacity,
                                     int16_t level, const std::u16string& password, uint8_t encryptionMethod) {
  auto* old = dynamic_cast<TVlnTable*>(GetRelation(slot));
  if (!old || (old->GetOpenFlags() & kRestructureRights) != kRestructureRights) {
    services_->SetError(66, old ? old->Name() : std::string());
    return -66;
  }
  if (CountRelations() > kMaxOpenRelations) {
    services_->SetError(94, std::string());
    return -94;
  }
  const std::string oldPath = old->FilePath;
  const uint16_t oldFlags = old->GetOpenFlags();
  const std::u16string oldPassword = old->Password;
  const std::string tempPath = TemporaryTablePath(oldPath);
  const FileNameParts parts = VlnSplitFileName(oldPath);
  ThvFileSystem* fs = services_->FileSystemOf(parts.directory);
  TVlnSwapGuard guard(services_->OSFileSystem(), old->SideFileBasePath());
  if (!fs || !guard.TryAcquire()) {
    services_->SetError(vleTableLocked, old->Name());
    return -vleTableLocked;
  }

  // Writes a single-file database granted and then undid (a failed write
  // rolls back everything since the last sync) leave the new table short
  // of what the build wrote: such a build is never swapped in.
  const uint64_t undoneBefore = fs->UndoneChangesCount();
  std::u16string newPassword = password;
  if (newPassword.empty() && encryptionMethod != temNone) newPassword = oldPassword;
  int16_t newSlot = 0;
  std::vector<int16_t> keptRelations;
  std::unique_ptr<TVlnLockFile> holder;
  std::vector<std::string> buildIndexes;
  int16_t result;
  try {
    result = BuildRestructured(slot, languageDriver, progress, candidateKeys, checks, foreignKeys, columns, capacity,
                               level, newPassword, encryptionMethod, tempPath, newSlot, keptRelations, holder);
  } catch (const Exception& e) {
    result = RecordFailure(services_.get(), e);
  }
  auto* built = dynamic_cast<TVlnTable*>(GetRelation(newSlot));
  LinkTableChanges links;
  if (result == 0 && built) try {
    result = CarryLinkTables(*this, *old, *built, columns, parts.directory, links);
  } catch (const Exception& e) {
    result = RecordFailure(services_.get(), e);
  }
  if (result == 0 && built) try {
    // Names the new table keeps once its files carry their final names.
    const std::string tempBase = "~$" + parts.baseName;
    for (int index = built->GetFirstIndexNo(); index <= built->GetLastIndexNo(); ++index) {
      TVlnIndexFile* file = built->GetIndex(index);
      if (!file) continue;
      if (StartsWithNoCase(file->IndexName, tempBase)) file->IndexName = parts.baseName + file->IndexName.substr(tempBase.size());
      const FileNameParts name = VlnSplitFileName(file->IndexName);
      if (VlnCompareStr(name.extension, kBuildIndexExtension) == 0) {
        buildIndexes.push_back(file->FileName);
        file->IndexName = name.directory + name.baseName + ".ind";
      }
    }
    built->RewriteIndexList();
    if (built->Flush() < 0) result = -vleWriteError;
  } catch (const Exception& e) {
    result = RecordFailure(services_.get(), e);
  }
  if (newSlot > 0) {
    if (auto* table = dynamic_cast<TVlnTable*>(GetRelation(newSlot))) table->TemporaryMark = 0;
    CloseTable(newSlot, false, true);
  }
  if (result == 0) try {
    if (!fs->SyncFolderOf(tempPath) || fs->UndoneChangesCount() != undoneBefore) {
      services_->SetError(vleWriteError, tempPath);
      result = -vleWriteError;
    }
  } catch (const Exception& e) {
    result = RecordFailure(services_.get(), e);
  }

  // The plan of the swap: every file of the old table aside, every file of
  // the new one to its final name.
  TVlnSwapPlan plan;
  if (result == 0) {
    for (const std::string& file : TableFilesOf(*old, *fs))
      plan.aside.emplace_back(file, AsideName(parts.directory, parts.baseName, file));
    // Link tables no column of the new table uses leave with the old files.
    for (const std::string& link : links.retired) {
      int linkSlot = FindTable(link);
      const bool openedHere = linkSlot <= 0 && VlnTableFileExists(this, link);
      if (openedHere) linkSlot = OpenTable(link, std::u16string(), kRestructureFlags, false, 0, false, true);
      if (auto* table = dynamic_cast<TVlnTable*>(GetRelation(linkSlot)))
        for (const std::string& file : TableFilesOf(*table, *fs))
          plan.aside.emplace_back(file, AsideName(parts.directory, parts.baseName, file));
      if (openedHere && linkSlot > 0) CloseTable(linkSlot, false, true);
    }
    const std::string tempBase = "~$" + parts.baseName;
    for (const char* separator : {".", "!"}) {
      for (const std::string& file : FilesStartingWith(*fs, parts.directory, tempBase + separator)) {
        const FileNameParts found = VlnSplitFileName(file);
        const std::string name = found.baseName + found.extension;
        plan.install.emplace_back(file, parts.directory + parts.baseName + name.substr(tempBase.size()));
      }
    }
    for (const std::string& file : buildIndexes) {
      const FileNameParts index = VlnSplitFileName(file);
      if (fs->FileExists(file)) plan.install.emplace_back(file, index.directory + index.baseName + ".ind");
    }
  }

  // The old table closes keeping its slot; from the marker on, the swap
  // goes forward even after a crash.
  if (result == 0) {
    result = CloseTable(slot, true, false);
    if (result == 0) {
      int swapped;
      try {
        swapped = VlnRunSwap(*fs, oldPath, plan);
      } catch (const Exception& e) {
        RecordFailure(services_.get(), e);
        swapped = -2;
      }
      if (swapped == -2 && !FinishQuietly(*fs, oldPath)) {
        // Finished by the next open that can.
        services_->SetError(vleWriteError, oldPath);
        return -vleWriteError;
      }
      // In a single-file database a failed write undoes what was granted
      // since the last sync, the marker too: then the swap never began.
      const bool undone = swapped == -2 && std::any_of(plan.install.begin(), plan.install.end(), [&](const auto& move) {
                            return fs->FileExists(move.first);
                          });
      if (swapped == -1 || undone) {
        services_->SetError(vleWriteError, VlnSwapMarkerPath(oldPath, 1));
        result = -vleWriteError;
      }
    }
  }
  if (result != 0) {
    // Whatever was built goes; the old table is reopened as it was.
    const int16_t failure = result;
    const std::string failureText = hvWideToAnsi(services_->ErrorArgument());
    const int failureNumber = services_->ErrorNumber();
    DeleteBuildLeftovers(*fs, oldPath, buildIndexes);
    DeleteNotedLinkTables(*old);
    if (GetRelation(slot) && old->IsOpen()) CloseTable(slot, true, false);
    VlnReleaseSoleUse(holder);
    old->SetFlags(oldFlags);
    old->Password = oldPassword;
    ReopenTable(slot, true, false);
    if (failureNumber != 0) services_->SetError(std::abs(failureNumber), failureText);
    return failure;
  }

  VlnDeleteBuildNote(*fs, oldPath);
  if (dbContext_) dbContext_->RemoveTable(slot);
  VlnReleaseSoleUse(holder);
  old->SetFlags(oldFlags);
  old->Password = newPassword;
  result = ReopenTable(slot, true, false);
  guard.Release();
  if (result < 0) return result;
  AddDefaultAccessor(slot, true);
  PrepareChecks(old);
  return 0;
}

int16_t TVlnLocalSession::BuildRestructured(int slot, const std::string& languageDriver,
                                            const TVlnCopyProgress& progress, TVlnNamedDefs* candidateKeys,
                                            const TVlnCheckSpecList* checks, TVlnNamedDefs* foreignKeys,
                                            const TVlnFieldSpecList& columns, int32_t capacity, int16_t level,
                                            const std::u16string& password, uint8_t encryptionMethod,
                                            const std::string& tempPath, int16_t& newSlot,
                                            std::vector<int16_t>& keptRelationColumns,
                                            std::unique_ptr<TVlnLockFile>& holder) {
  auto* old = dynamic_cast<TVlnTable*>(GetRelation(slot));
  ThvFileSystem* fs = services_->FileSystemOf(VlnSplitFileName(tempPath).directory);
  // Exclusive from here on: another user of the table refuses the restructure.
  int16_t status = CloseTable(slot, true, false);
  if (status == -175) {
    CloseIdleTables(false, false);
    status = CloseTable(slot, true, false);
  }
  if (status < 0) return status;
  // An exclusive open of a single-file database keeps no other process
  // out: the table's lock file does, held here as the only user until the
  // new table is in place.
  if (!(old->GetOpenFlags() & kOpenNoLockFile)) {
    status = VlnHoldSoleUse(*old, holder);
    if (status < 0) return status;
  }
  old->SetFlags(kRestructureFlags);
  status = ReopenTable(slot, true, true);
  if (status < 0) return status;

  if (fs) {
    DeleteBuildLeftovers(*fs, old->FilePath, {});
    DeleteNotedLinkTables(*old);
    const std::vector<std::string> planned =
        PlannedLinkTables(*this, *old, columns, VlnSplitFileName(old->FilePath).directory);
    if (!planned.empty() && !VlnWriteBuildNote(*fs, old->FilePath, planned)) {
      services_->SetError(vleWriteError, old->FilePath);
      return -vleWriteError;
    }
  }

  creatingInternally_ = true;
  status = CreateTable(tempPath, languageDriver, old, true, candidateKeys, checks, foreignKeys,
                       WithRenamedTableKey(*old, columns), capacity, level, password, encryptionMethod);
  creatingInternally_ = false;
  if (status < 0) return status;
  newSlot = OpenTable(tempPath, password, kRestructureFlags, false, 0, false, true);
  if (newSlot < 0) {
    const int16_t failure = newSlot;
    newSlot = 0;
    return failure;
  }
  auto* built = dynamic_cast<TVlnTable*>(GetRelation(newSlot));
  // A failure from here on deletes the new table with its slot.
  built->TemporaryMark = 1;
  // Nobody uses the new table before the swap, and the swap waits for the
  // single file's commit after the build (which checks that nothing of the
  // build was taken back): its flushes need no commits of their own.
  built->LeaveCommitsToBuilder();

  // Column pairs: new column m from old column n.
  TVlnColumnPairList pairs{};
  std::vector<std::pair<std::string, std::string>> renames;
  int count = 0;
  int m = 0;
  for (const TVlnFieldSpec& spec : columns) {
    const int type = spec.ColumnType();
    if (type == 14 || type == 15 || type > kTypeGuid) continue;
    ++m;
    const int n = spec.ColumnNo();
    if (n <= 0 || n > old->ColumnCount() || m > built->ColumnCount()) continue;
    if (!TypesCompatible(slot, n, newSlot, m)) continue;
    ++count;
    pairs[static_cast<size_t>(count)] = static_cast<int16_t>(n);
    pairs[static_cast<size_t>(kMaxColumnPairs + count)] = static_cast<int16_t>(m);
    if (old->ColumnName(n) != built->ColumnName(m)) renames.emplace_back(old->ColumnName(n), built->ColumnName(m));
    if (old->ColumnType(n) == kTypeRelation && built->ColumnType(m) == kTypeRelation &&
        keptRelationColumns.size() < 10)
      keptRelationColumns.push_back(static_cast<int16_t>(n));
  }
  pairs[0] = static_cast<int16_t>(count);

  // User indexes with the new column names.  The primary key's index and
  // those of the candidate keys given are the creation's: the keys say
  // whether they stay.
  const int16_t newLevel = built->GetLevel();
  const std::unique_ptr<TVlnCandidateKeyDef> oldPrimary = old->GetPrimaryKeyDef();
  for (int index = old->GetFirstIndexNo(); index <= old->GetLastIndexNo(); ++index) {
    if (!old->EnsureIndexOpen(index, true)) continue;
    TVlnIndexFile* file = old->GetIndex(index);
    const int kind = old->ClassifyFileName(file->IndexName);
    if (kind == TVlnRelation::kNameSystem || kind == TVlnRelation::kNameReserved) continue;
    if (kind == TVlnRelation::kNameTemporary) continue;
    const std::string indexBase = VlnSplitFileName(file->IndexName).baseName;
    if ((oldPrimary && VlnCompareStr(oldPrimary->Name(), indexBase) == 0) ||
        (candidateKeys && candidateKeys->IndexOfName(indexBase) >= 0))
      continue;
    std::u16string definition;
    // Shown lengths are characters, the definition reads bytes: the new
    // table's index must have the old one's key, not one character less.
    old->GetIndexDescription(index, true, false, kVlnLengthsAsDefined, definition);
    if (definition.empty()) continue;
    const std::string text = RenameColumnsIn(hvWideToAnsi(definition), renames);
    const std::string baseName = VlnSplitFileName(file->IndexName).baseName;
    const bool unique = VlnIndexIsUnique(*file);
    int16_t created;
    if (newLevel >= 4)
      created = built->CreateIndex(baseName, hvAnsiToWide(text), nullptr, 0, unique);
    else
      created = built->ParseIndexDefinition(baseName + kBuildIndexExtension, hvAnsiToWide(text), unique, 0, nullptr);
    if (created < 0) return created;
  }

  if (TVlnAccessor* accessor = GetAccessor(slot)) accessor->SetOrder(kOrderRecord, kNoIndex);
  // A copy cancelled part-way keeps what it inserted: the restructure must
  // not go on with part of the records.
  bool cancelled = false;
  TVlnCopyProgress watched;
  if (progress)
    watched = [&progress, &cancelled](int32_t done, int32_t all) {
      const int answer = progress(done, all);
      if (answer == 1) cancelled = true;
      return answer;
    };
  const int32_t total = old->GetRecordCount();
  const int32_t copied = CopyRecords(slot, newSlot, watched, std::u16string(), pairs);
  if (copied < 0) return static_cast<int16_t>(copied);
  if (cancelled || (copied == 0 && total > 0 && built->GetRecordCount() == 0)) {
    services_->SetError(vleCancelled, old->Name());
    return -vleCancelled;
  }

  if (newLevel >= 4) {
    TVlnRelation::TVlnProgress fulltextProgress;
    if (progress) fulltextProgress = [&progress](int32_t done, int32_t all) { progress(done, all); };
    for (int n = 1; n <= old->GetFulltextIndexCount(); ++n) {
      // Its columns and dictionary are known once it is open (as for the
      // indexes above, one that cannot be opened is not carried over).
      TVlnFulltextIndex* fulltext = old->GetFulltextIndex(n);
      if (!fulltext || !old->EnsureFulltextIndexOpen(n)) continue;
      const std::string list = RenameColumnsIn(fulltext->ColumnListText(), renames);
      const int16_t created =
          built->CreateFulltextIndex(fulltext->Name(), list, fulltextProgress, fulltext->DictionaryName());
      if (created < 0) return created;
    }
  }
  built->TemporaryMark = 0;
  return 0;
}

void TVlnLocalSession::DeleteNotedLinkTables(TVlnTable& table) {
  ThvFileSystem* fs = services_->FileSystemOf(VlnSplitFileName(table.FilePath).directory);
  if (!fs) return;
  bool all = true;
  for (const std::string& path : VlnReadBuildNote(*fs, table.FilePath)) {
    const FileNameParts parts = VlnSplitFileName(path);
    if (VlnHasRelationColumnTo(table, parts.baseName + parts.extension)) continue;
    // A link table is its data file and the indexes of its two link
    // columns, at every level; one whose making was cut short may not open.
    const std::string base = parts.directory + parts.baseName;
    for (const std::string& file : {base + "!sys_In1.ind", base + "!sys_In2.ind", base + ".in1", base + ".in2", path})
      if (fs->FileExists(file) && !fs->DeleteFile(file)) all = false;
  }
  // The note goes only once the deletions are on disk: in a single-file
  // database a failed write undoes them after they were granted.
  try {
    if (!fs->SyncFolderOf(table.FilePath)) all = false;
  } catch (const Exception&) {
    all = false;
  }
  if (all) VlnDeleteBuildNote(*fs, table.FilePath);
}
