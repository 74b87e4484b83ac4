// The session's link model and the language's built-in functions through
// the flat engine interface (see VlnEngineApi.h).
#include <algorithm>
#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnApiTexts.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "foundation/hvCodePage.h"
#include "language/vocabulary/VlnResWords.h"

using namespace VlnApi;

namespace {

constexpr int32_t kMaxLinkText = 255;

// The lines of a link text: split at carriage returns outside brackets and
// quotes, blanks and line feeds around them dropped, empty lines skipped.
std::vector<std::u16string> LinkLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  std::u16string line;
  int brackets = 0;
  char16_t quote = 0;
  auto flush = [&] {
    const size_t first = line.find_first_not_of(u" \n\t");
    const size_t last = line.find_last_not_of(u" \n\t");
    if (first != std::u16string::npos) lines.push_back(line.substr(first, last - first + 1));
    line.clear();
  };
  for (char16_t ch : text) {
    if (quote != 0) {
      if (ch == quote) quote = 0;
    } else if (ch == u'"' || ch == u'\'') {
      quote = ch;
    } else if (ch == u'[') {
      ++brackets;
    } else if (ch == u']') {
      brackets = std::max(brackets - 1, 0);
    } else if (ch == u'\r' && brackets == 0) {
      flush();
      continue;
    }
    line.push_back(ch);
  }
  flush();
  return lines;
}

}  // namespace

int32_t VlnAddTableLink(int32_t session, const char* condition) {
  return WithSession(session, Need::Active, [&](TVlnLocalSession& local) -> int32_t {
    TVlnAdlModel* model = local.LinkModel();
    if (model == nullptr) return kVlnStatusInvalidSession;
    return model->AddLink(hvAnsiToWide(Text(condition)), true);
  });
}

int32_t VlnSetTableLinks(int32_t session, const uint16_t* conditions) {
  return WithSession(session, Need::Active, [&](TVlnLocalSession& local) -> int32_t {
    TVlnAdlModel* model = local.LinkModel();
    if (model == nullptr) return kVlnStatusInvalidSession;
    model->ClearLinks();
    for (const std::u16string& line : LinkLines(WideText(conditions)))
      if (model->AddLink(line, false) < 0) return kVlnStatusLinkFailed;
    return kVlnStatusOk;
  });
}

int32_t VlnGetTableLinks(int32_t session, uint16_t* buffer, int32_t n) {
  return WithSession(session, Need::Active, [&](TVlnLocalSession& local) -> int32_t {
    TVlnAdlModel* model = local.LinkModel();
    if (model == nullptr) return kVlnStatusInvalidSession;
    std::u16string text;
    for (int i = 1; i <= model->GetLinkCount(); ++i) {
      if (i > 1) text += u'\r';
      text += model->LinkText(i).substr(0, 4 * kMaxLinkText + 6);
    }
    CopyWide(text, buffer, n);
    return static_cast<int32_t>(text.size());
  });
}

int32_t VlnSetPrimaryTable(int32_t session, int32_t relation) {
  return WithSession(session, Need::Started, [&](TVlnLocalSession& local) -> int32_t {
    TVlnAdlModel* model = local.LinkModel();
    if (model == nullptr || RelationKind(relation) != kLocal || LocalSession(relation / 256 + 1) != &local)
      return kVlnStatusCannotOpenTable;
    model->SetPrimaryTable(TVlnLocalSession::SlotOfHandle(relation));
    return kVlnStatusOk;
  });
}

int32_t VlnGetFunctionCount(uint8_t group) {
  try {
    return VlnResWordCountInGroup(group);
  } catch (...) {
    return kVlnStatusException;
  }
}

int32_t VlnGetFunctionName(uint8_t group, int32_t number, char* buffer, int32_t n, int32_t* parameterCount) {
  try {
    uint8_t language = 0;
    const TVlnResWord& word = VlnResWordInGroup(group, number, language);
    CopyText(word.name, buffer, n);
    if (parameterCount != nullptr) {
      int32_t count = word.minArgCount;
      if (count == 0 && !word.paramText.empty())
        count = 1 + static_cast<int32_t>(std::count_if(word.paramText.begin(), word.paramText.end(),
                                                       [](char ch) { return ch == ',' || ch == ';'; }));
      *parameterCount = count;
    }
    return kVlnStatusOk;
  } catch (...) {
    return kVlnStatusException;
  }
}
