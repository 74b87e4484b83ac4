#include "app/shell/QelTableComponent.h"

#include <exception>

#include "components/database/VlnDatabase.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

TQelFlatTableComponent::~TQelFlatTableComponent() { Close(); }

int32_t TQelFlatTableComponent::Open(const std::string& password, uint8_t rights, bool exclusive) {
  Close();
  LastError.clear();
  int32_t relation = 0;
  try {
    relation = database_.OpenTableWithLinks(hvAnsiToWide(FileName), hvAnsiToWide(password),
                                            database_.OpenMode(exclusive, rights, tfmDefault), 0);
  } catch (const std::exception& e) {
    LastError = e.what();
    return kVlnStatusCannotOpenTable;
  }
  if (relation <= 0) {
    char text[256] = {0};
    VlnGetErrorMessage(static_cast<int16_t>(relation), text, 255);
    LastError = text;
    return relation < 0 ? relation : kVlnStatusCannotOpenTable;
  }
  const int32_t cursor = VlnOpenCursor(relation, Name.c_str());
  if (cursor <= 0) {
    VlnCloseRelation(relation);
    LastError = "no cursor";
    return cursor < 0 ? cursor : kVlnStatusCannotOpenTable;
  }
  relation_ = relation;
  cursor_ = cursor;
  return 0;
}

void TQelFlatTableComponent::Close() {
  if (cursor_ > 0) VlnCloseCursor(cursor_);
  if (relation_ > 0) VlnCloseRelation(relation_);
  cursor_ = 0;
  relation_ = 0;
}

int32_t TQelFlatTableComponent::RecordCount() const { return cursor_ > 0 ? VlnGetRecordCount(cursor_) : 0; }
