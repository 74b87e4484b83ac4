/*
 * Copies the session's table links into the project as ANSI text; a failed read returns before
 * anything is written.
 */
#include "app/designers/datamodel/DataModelLinks.h"

#include "app/designers/model/tools/TableLinkText.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/model/QelProject.h"
#include "components/database/VlnDatabase.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

bool DataModelLinksChanged(TVlnDatabase& projectDb, TQelProject& project, TQelProjectWindow* projectWindow) {
  const int32_t session = projectDb.SessionHandle();
  const TLinksReadResult read = ReadWholeLinks([session](char16_t* buffer, int32_t n) {
    return VlnGetTableLinks(session, reinterpret_cast<uint16_t*>(buffer), n);
  });
  // A negative status is the failure; an empty text still counts as read and clears the project's
  // links.
  if (read.status < 0) return false;
  project.LinkConditions = hvWideToAnsi(read.text);
  // The window may be null.
  if (projectWindow != nullptr) projectWindow->SetModified(true);
  return true;
}
