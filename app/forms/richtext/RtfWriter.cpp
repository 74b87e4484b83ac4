#include "app/forms/richtext/RtfWriter.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/hvCodePage.h"

namespace {

QString FamilyOf(const QTextCharFormat& format) {
  const QStringList families = format.fontFamilies().toStringList();
  return families.isEmpty() ? QString() : families.first();
}

// The tables a document's text refers to by number, gathered in one pass
// before the body is written.
struct Tables {
  std::vector<QString> fonts;  // \f0 is the document's default font
  std::vector<QColor> colors;  // \cf0 is the automatic colour, written empty

  int Font(const QString& family) {
    for (std::size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i] == family) return static_cast<int>(i);
    fonts.push_back(family);
    return static_cast<int>(fonts.size() - 1);
  }
  int Color(const QColor& color) {
    const QRgb rgb = color.rgb();
    for (std::size_t i = 0; i < colors.size(); ++i)
      if (colors[i].rgb() == rgb) return static_cast<int>(i + 1);
    colors.push_back(color);
    return static_cast<int>(colors.size());
  }
};

struct Chars {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int font = 0;
  int color = 0;
  int halfPoints = 0;

  bool operator==(const Chars&) const = default;
};

void AppendNumber(std::string& out, long value) { out += std::to_string(value); }

// Text in 7 bits: the three RTF specials escaped, Windows-1252 as "\'xx",
// the rest as "\uN?".
void AppendText(std::string& out, const QString& text) {
  static const char kHex[] = "0123456789abcdef";
  for (const QChar qc : text) {
    const char16_t c = qc.unicode();
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == u'\t') {
      out += "\\tab ";
    } else if (c == 0x2028) {
      out += "\\line ";
    } else if (c >= 0x20 && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      // Controls have no place in the text; a reader would take them for
      // nothing or for layout.
    } else {
      const unsigned char ansi = hvWideCharToAnsi(c);
      if (ansi >= 0x80 && hvAnsiCharToWide(ansi) == c) {
        out += "\\'";
        out += kHex[ansi >> 4];
        out += kHex[ansi & 15];
      } else {
        out += "\\u";
        AppendNumber(out, static_cast<int16_t>(c));
        out += '?';
      }
    }
  }
}

void AppendFontName(std::string& out, const QString& name) {
  // A name is ended by ';', and braces would end its group: both are left out.
  QString clean = name;
  clean.remove(QLatin1Char(';')).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
  AppendText(out, clean);
}

Chars CharsOf(const QTextCharFormat& format, Tables& tables) {
  Chars chars;
  chars.bold = format.fontWeight() >= QFont::DemiBold;
  chars.italic = format.fontItalic();
  chars.underline = format.fontUnderline();
  const QString family = FamilyOf(format);
  chars.font = family.isEmpty() ? 0 : tables.Font(family);
  if (format.foreground().style() != Qt::NoBrush) chars.color = tables.Color(format.foreground().color());
  const double points = format.fontPointSize();
  if (points > 0) chars.halfPoints = static_cast<int>(std::lround(points * 2));
  return chars;
}

void AppendChange(std::string& out, const Chars& from, const Chars& to) {
  const std::size_t before = out.size();
  if (from.bold != to.bold) out += to.bold ? "\\b" : "\\b0";
  if (from.italic != to.italic) out += to.italic ? "\\i" : "\\i0";
  if (from.underline != to.underline) out += to.underline ? "\\ul" : "\\ulnone";
  if (from.font != to.font) out += "\\f", AppendNumber(out, to.font);
  if (from.color != to.color) out += "\\cf", AppendNumber(out, to.color);
  if (from.halfPoints != to.halfPoints) out += "\\fs", AppendNumber(out, to.halfPoints);
  if (out.size() != before) out += ' ';
}

}  // namespace

std::string WriteRtf(const QTextDocument& document) {
  Tables tables;
  tables.fonts.push_back(document.defaultFont().family());
  // The tables first: the header names every font and colour the body uses.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) CharsOf(it.fragment().charFormat(), tables);

  std::string body;
  Chars current;
  if (const int points = document.defaultFont().pointSize(); points > 0) current.halfPoints = points * 2;
  const Chars base = current;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    body += "\\pard";
    const Qt::Alignment align = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (align & Qt::AlignHCenter) body += "\\qc";
    else if (align & Qt::AlignRight) body += "\\qr";
    else if (align & Qt::AlignJustify) body += "\\qj";
    if (block.textList() != nullptr) {
      // The platform's own form of a bullet: the bullet as text for readers
      // without numbering, then the numbering for those with it.
      body += "{\\pntext\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'95}}\\fi-360\\li360";
    }
    body += ' ';
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      Chars chars = CharsOf(fragment.charFormat(), tables);
      if (chars.halfPoints == 0) chars.halfPoints = base.halfPoints;
      AppendChange(body, current, chars);
      current = chars;
      AppendText(body, fragment.text());
    }
    body += "\\par\n";
  }

  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
  for (std::size_t i = 0; i < tables.fonts.size(); ++i) {
    out += "{\\f";
    AppendNumber(out, static_cast<long>(i));
    out += "\\fnil\\fcharset0 ";
    AppendFontName(out, tables.fonts[i]);
    out += ";}";
  }
  out += "}\n{\\colortbl ;";
  for (const QColor& color : tables.colors) {
    out += "\\red";
    AppendNumber(out, color.red());
    out += "\\green";
    AppendNumber(out, color.green());
    out += "\\blue";
    AppendNumber(out, color.blue());
    out += ';';
  }
  out += "}\n\\viewkind4\\uc1";
  if (base.halfPoints > 0) out += "\\fs", AppendNumber(out, base.halfPoints);
  out += body;
  out += "}\n";
  return out;
}
