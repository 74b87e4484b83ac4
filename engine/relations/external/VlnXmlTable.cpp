// XML data packets (TXmlTable, writing only): a METADATA part with one
// FIELD per column and a ROWDATA part with one ROW per posted row, values
// as attributes.  Every value is escaped (VlnXmlEscape) and every column
// name made a distinct XML name, so each written file is well-formed
// whatever the texts hold; GUID columns are left out of both parts.
#include <algorithm>
#include <string>

#include "engine/relations/external/VlnExtTable.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnTextHelpers.h"
#include "foundation/hvCodePage.h"

namespace {

std::string TypeText(int type, int size) {
  switch (type) {
    case kTypeString:
    case kTypeWideString: return "string\" WIDTH=\"" + std::to_string(size);
    case kTypeSmallInt:
    case kTypeByte: return "i2";
    case kTypeFloat: return "r8";
    case kTypeBoolean: return "boolean";
    case kTypeDate: return "date";
    case kTypeMemo:
    case kTypeWideMemo: return "bin.hex\" SUBTYPE=\"Text";
    case kTypeEnum: return "string\" WIDTH=\"40";
    case kTypeRecordId:
    case kTypeLink:
    case kTypeLongInt: return "i4";
    case kTypeBlob: return "bin.hex\" SUBTYPE=\"Binary";
    case kTypeTime: return "time";
    case kTypeDateTime: return "dateTime";
    case kTypeLargeInt: return "i8";
    default: return std::string();
  }
}

// The engine's value text in the packet's form, still 8-bit.
std::string PacketValue(int type, const std::string& text) {
  switch (type) {
    case kTypeString:
    case kTypeMemo:
    case kTypeEnum:
    case kTypeWideString:
    case kTypeWideMemo:
    case kTypeSmallInt:
    case kTypeByte:
    case kTypeRecordId:
    case kTypeLongInt:
    case kTypeLargeInt:
      return text;
    case kTypeFloat: {
      std::string v = text;
      const size_t comma = v.find(',');
      if (comma != std::string::npos) v[comma] = '.';
      return v;
    }
    case kTypeBoolean:
      return !text.empty() && (text[0] == 'T' || text[0] == 't') ? "TRUE" : "FALSE";
    case kTypeDate:
      return VlnDateDigits(text);
    case kTypeTime:
      return text.empty() ? text : text + ":00000";
    case kTypeDateTime: {
      // D.M.YYYY, a separator, HH:MM:SS, one separator and three digits.
      const std::string date = VlnDateDigits(text);
      const size_t at = text.find_first_of(" _");
      if (date.empty() || at == std::string::npos || text.size() < at + 13) return date;
      return date + "T" + text.substr(at + 1, 8) + text.substr(at + 10, 3);
    }
    default:
      return std::string();
  }
}

// A column name as an XML name: characters a name cannot hold become "_",
// as does a first character that cannot start one.
std::string XmlName(const std::string& ansi) {
  std::u16string wide = hvAnsiToWide(ansi);
  if (wide.empty()) wide.push_back(u'_');
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
                        (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
    const bool other = (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
    if (!letter && (i == 0 || !other)) wide[i] = u'_';
  }
  return hvWideToUtf8(wide);
}

}  // namespace

std::string VlnXmlEscape(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
        break;
    }
  }
  return out;
}

void TXmlTable::Line(const std::string& text) { writer_->Write(text + "\r\n"); }

void TXmlTable::Open() {
  const std::string name = WithDefaultExtension(FileName, ".xml");
  PadRow();
  if (!WritingMode) {
    // Rows are never read back: only the file's size is of interest.
    TExtFileReader reader(fs_, name);
    readSize_ = reader.Size();
    return;
  }
  writer_ = std::make_unique<TExtFileWriter>(fs_, name);
  Line("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
  if (!Comment.empty()) {
    std::string allowed;
    for (int c = 0x20; c < 0x7F; ++c)
      if (c != '&' && c != '<' && c != '>' && c != '"') allowed += static_cast<char>(c);
    std::string text = VlnHtmlEncodeStr(Comment, allowed);
    // "--" may not appear inside a comment.
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at)) text.replace(at, 2, "- ");
    Line("<!-- " + hvAnsiToUtf8(text) + " -->");
  }
  // Attribute names of a ROW must be names and differ from each other and
  // from RowState.
  xmlNames_.clear();
  for (int i = 0; i < ColumnCount(); ++i) {
    const std::string base = XmlName(ColumnName(i));
    std::string name = base;
    for (int n = 2; name == "RowState" || std::find(xmlNames_.begin(), xmlNames_.end(), name) != xmlNames_.end(); ++n)
      name = base + "_" + std::to_string(n);
    xmlNames_.push_back(name);
  }
  Line("<DATAPACKET Version=\"2.0\">");
  Line("  <METADATA>");
  Line("    <FIELDS>");
  for (int i = 0; i < ColumnCount(); ++i) {
    if (ColumnType(i) == kTypeGuid) continue;
    Line("      <FIELD attrname=\"" + xmlNames_[static_cast<size_t>(i)] + "\" fieldtype=\"" +
         TypeText(ColumnType(i), ColumnSize(i)) + "\" />");
  }
  Line("    </FIELDS>");
  Line("  </METADATA>");
  Line("  <ROWDATA>");
}

void TXmlTable::Post() {
  if (!WritingMode || !writer_) Raise("Cannot post in non-writing mode", 0);
  std::string line = "    <ROW RowState=\"4";
  for (int i = 0; i < ColumnCount(); ++i) {
    const int type = ColumnType(i);
    if (type == kTypeGuid || static_cast<size_t>(i) >= xmlNames_.size()) continue;
    const std::string value = type == kTypeLink || static_cast<size_t>(i) >= row_.size()
                                  ? std::string()
                                  : PacketValue(type, row_[static_cast<size_t>(i)]);
    line += "\" " + xmlNames_[static_cast<size_t>(i)] + "=\"" + VlnXmlEscape(hvAnsiToUtf8(value));
  }
  Line(line + "\" />");
}

void TXmlTable::Close() {
  if (writer_) {
    Line("  </ROWDATA>");
    Line("</DATAPACKET>");
    writer_->Close();
  }
  writer_.reset();
}

int64_t TXmlTable::Size() { return writer_ ? writer_->Position() : readSize_; }
int64_t TXmlTable::Position() { return writer_ ? writer_->Position() : readSize_; }
bool TXmlTable::Eof() { return Position() >= Size(); }
