// The row images a sorted fill or a join's plain fill keeps; see VlnResultSet.h.  A row is live: it shows its source records
// as they are when it is read.  An image is only a faster way to the same bytes, so it is read only while every source
// table's change stamp is the one taken when the fill began, and dropped for good at the first change.
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnVirtualRelation.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/plans/VlnRowImageFile.h"

namespace {

// The table whose records a relation shows: itself, or the table below the
// slots that lend it further names; nullptr for any other relation.
const TVlnTable* TableBelow(TVlnRelation* relation) {
  for (int depth = 0; relation && depth < 16; ++depth) {
    if (const auto* table = dynamic_cast<const TVlnTable*>(relation)) return table;
    const auto* lent = dynamic_cast<const TVlnVirtualRelation*>(relation);
    relation = lent ? lent->GetWrapped() : nullptr;
  }
  return nullptr;
}

}  // namespace

size_t TVlnResultSet::RowImageLength() {
  if (!context_ || context_->Count() < 1) return 0;
  // A calculation may read more than the rows' records (the time, a
  // variable): its value is the one of the moment the row is read.
  for (int column = 1; column <= ColumnCount(); ++column) {
    const TVlnColumnOrigin* origin = Origin(column);
    if (!origin || origin->Kind != kOriginBaseColumn) return 0;
  }
  // Only a table tells when its records change.
  for (int i = 0; i < context_->Count(); ++i) {
    TVlnAccessor* accessor = context_->GetAccessorAt(i);
    if (accessor && !TableBelow(accessor->GetRelation())) return 0;
  }
  return static_cast<size_t>(GetRecordSize());
}

void TVlnResultSet::KeepRowImageStamps() {
  imageStamps_.clear();
  for (int i = 0; i < context_->Count(); ++i) {
    TVlnAccessor* accessor = context_->GetAccessorAt(i);
    TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
    const TVlnTable* table = TableBelow(relation);
    imageStamps_.push_back(TImageStamp{relation, table, table ? table->ChangeStamp() : 0});
  }
}

bool TVlnResultSet::CopyRowImage(int32_t n, uint8_t* record) {
  if (imageLength_ == 0) return false;
  bool current = static_cast<int>(imageStamps_.size()) == context_->Count();
  for (int i = 0; current && i < context_->Count(); ++i) {
    TVlnAccessor* accessor = context_->GetAccessorAt(i);
    const TImageStamp& kept = imageStamps_[static_cast<size_t>(i)];
    // The kept table is only asked once its relation is known to be the
    // one the accessor reads.
    current =
        accessor && kept.table && accessor->GetRelation() == kept.relation && kept.table->ChangeStamp() == kept.stamp;
  }
  if (!current) {
    DropRowImages();
    return false;
  }
  if (imageFile_) {
    // A file that fails is given up: the rows are built from their records.
    if (imageFile_->Read(n - 1, record)) return true;
    if (imageFile_->Failed()) DropRowImages();
    return false;
  }
  if (n < 1) return false;
  // Without positions the images are in row order.
  if (!imagePositions_.empty() && static_cast<size_t>(n) > imagePositions_.size()) return false;
  const size_t at =
      (imagePositions_.empty() ? static_cast<size_t>(n - 1) : imagePositions_[static_cast<size_t>(n - 1)] - 1) *
      imageLength_;
  if (at + imageLength_ > rowImages_.size()) return false;
  std::memcpy(record, rowImages_.data() + at, imageLength_);
  return true;
}

void TVlnResultSet::DropRowImages() {
  decltype(rowImages_)().swap(rowImages_);
  std::vector<uint32_t>().swap(imagePositions_);
  imageFile_.reset();
  imageLength_ = 0;
  imageStamps_.clear();
}
