/*
 * Builds and takes apart the text of a table link, splits and joins lists of links, and fetches a
 * whole list through a reader supplied by the caller. Splitting never fails: it works from the
 * positions of the delimiters and leaves a piece empty when its delimiters are missing. The list
 * functions look only at carriage returns and do not check the links themselves. Reading repeats
 * with a larger buffer until the text fits or the attempts run out.
 */
#include "app/designers/model/tools/TableLinkText.h"

#include <algorithm>

std::u16string BuildTableLink(const TTableLinkParts& parts) {
  return u"$" + parts.tableA + u"[" + parts.fieldA + u"]=$" + parts.tableB + u"[" + parts.fieldB + u"]";
}

TTableLinkParts SplitTableLink(const std::u16string& link) {
  using size_type = std::u16string::size_type;
  constexpr size_type npos = std::u16string::npos;
  TTableLinkParts parts;
  const size_type openA = link.find(u'[');
  const size_type equals = link.find(u'=');
  const size_type start = !link.empty() && link[0] == u'$' ? 1 : 0;
  // A "[" behind the first "=" belongs to the second side, so "=$T2[B]" leaves both first parts
  // empty.
  if (openA != npos && (equals == npos || equals > openA)) {
    if (openA >= start) parts.tableA = link.substr(start, openA - start);
    // Searching backwards from the "=" finds the last "]" of the first side, which keeps brackets
    // inside an expression such as "[x]" in the field part.
    const size_type closeA = equals == npos ? link.rfind(u']') : link.rfind(u']', equals);
    if (closeA != npos && closeA > openA) parts.fieldA = link.substr(openA + 1, closeA - openA - 1);
  }
  if (equals == npos) return parts;
  const size_type startB = equals + 1 < link.size() && link[equals + 1] == u'$' ? equals + 2 : equals + 1;
  const size_type openB = link.find(u'[', equals);
  // Without a "[" the second table stays empty too: "$T1[A]=$T2" gives no tableB.
  if (openB == npos) return parts;
  parts.tableB = link.substr(startB, openB - std::min(openB, startB));
  const size_type closeB = link.rfind(u']');
  if (closeB != npos && closeB > openB) parts.fieldB = link.substr(openB + 1, closeB - openB - 1);
  return parts;
}

std::vector<std::u16string> SplitLinkList(const std::u16string& text) {
  std::vector<std::u16string> links;
  std::u16string::size_type from = 0;
  // When the last part ends at the text's end, from becomes size + 1 and the loop stops; a
  // trailing carriage return only adds one empty part, which is skipped.
  while (from <= text.size()) {
    std::u16string::size_type to = text.find(u'\r', from);
    if (to == std::u16string::npos) to = text.size();
    if (to > from) links.push_back(text.substr(from, to - from));
    from = to + 1;
  }
  return links;
}

std::u16string JoinLinkList(const std::vector<std::u16string>& links) {
  std::u16string text;
  for (size_t i = 0; i < links.size(); ++i) {
    if (i > 0) text += u'\r';
    text += links[i];
  }
  return text;
}

TLinksReadResult ReadWholeLinks(const TLinksReader& read) {
  TLinksReadResult result;
  int32_t offered = 255;
  // Another process cannot change this session's links, but the length is
  // checked again all the same: a text that grew between the two reads is
  // read once more rather than cut.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // One unit more than offered, for the terminator the reader may write behind n characters.
    std::u16string buffer(static_cast<size_t>(offered) + 1, u'\0');
    const int32_t length = read(buffer.data(), offered);
    if (length < 0) {
      result.status = length;
      return result;
    }
    if (length < offered) {
      // The text ends at the reported length or at the first zero, whichever comes first.
      result.text = buffer.substr(0, std::min<size_t>(static_cast<size_t>(length), buffer.find(u'\0')));
      return result;
    }
    // One above the length, so that an unchanged text passes the strict test next time: 300 is
    // read again with 301 offered.
    offered = length + 1;
  }
  result.status = -2;
  return result;
}
