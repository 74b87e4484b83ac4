// Compiling one side of a link condition "$table[fields]=$table[fields]"
// for the link model: the table's slot and the field list as a key
// descriptor of at most 10 parts.  The first character of a side is its
// "$" and is not looked at; one more "$" after it is skipped.
#include "engine/relations/relation/VlnIndexDefinition.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

#include <algorithm>

int16_t TVlnLocalSession::CompileKeyAssignment(int side, const std::u16string& text, TVlnShortKeyDescriptor& descriptor,
                                               int& slot) {
  descriptor = TVlnShortKeyDescriptor{};
  slot = 0;
  const size_t equals = text.find(u'=');
  if (equals == std::u16string::npos) {
    services_->SetError(vleEqualsMissing, hvWideToAnsi(text));
    return -vleEqualsMissing;
  }
  std::u16string part = side == 1 ? text.substr(0, equals) : text.substr(equals + 1);
  part = part.empty() ? part : part.substr(1);
  if (!part.empty() && part[0] == u'$') part.erase(0, 1);
  const size_t open = part.find(u'[');
  const size_t close = part.rfind(u']');
  if (open == std::u16string::npos || close == std::u16string::npos || close < open) return -2;
  const std::string tableName = hvWideToAnsi(part.substr(0, open));
  const int found = FindTable(tableName);
  TVlnRelation* relation = GetRelation(found);
  if (!relation) {
    services_->SetError(vleBadTableName, tableName);
    return -vleBadTableName;
  }
  TVlnKeyDescriptor compiled;
  const int16_t status = VlnIndexKeyDescriptorChecked(*relation, part.substr(open + 1, close - open - 1), compiled);
  if (status < 0) return status;
  std::copy_n(compiled.Data(), TVlnShortKeyDescriptor::kSize, descriptor.Data());
  slot = found;
  return status;
}
