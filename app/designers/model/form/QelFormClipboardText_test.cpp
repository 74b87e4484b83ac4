// The clipboard text of copied controls: base64 against the alphabet's
// hand-worked examples, a description written and read back element for
// element, and damaged texts, each read up to the object before the damage.
#include "app/designers/model/form/QelFormClipboardText.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/forms/model/QelMask.h"

namespace {

// The bounds are fixed, so labels from here differ only in name and caption.
std::unique_ptr<TQelMaskElement> Label(const std::string& name, const std::string& caption) {
  auto label = std::make_unique<TQelLabelElement>();
  label->Name = name;
  label->Caption = caption;
  label->Left = 120;
  label->Top = 48;
  label->Right = 360;
  label->Bottom = 96;
  return label;
}

// Each row is checked in both directions. The last one has bytes above 0x7F and a zero byte, so
// sign extension or stopping at the zero would show; its explicit length of 3 keeps that zero in
// the string.
TEST(QelFormClipboardText, Base64MatchesTheStandardExamples) {
  struct Case {
    std::string bytes, text;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
               {std::string("\xFF\xFE\x00", 3), "//4A"}};
  for (const Case& c : cases) {
    EXPECT_EQ(QelBase64Encode(c.bytes), c.text);
    std::string decoded;
    ASSERT_TRUE(QelBase64Decode(c.text, decoded)) << c.text;
    EXPECT_EQ(decoded, c.bytes);
  }
  std::string out;
  // In turn: a length not divisible by 4, padding in the second place of a group, padding before
  // the last group, a foreign character, padding in front, and a digit after padding.
  for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9v*A==", "=Zm9", "Zm=v"})
    EXPECT_FALSE(QelBase64Decode(bad, out)) << bad;
  // Line breaks and indents between the digits are skipped.
  ASSERT_TRUE(QelBase64Decode("  Zm9v\r\n  YmFy\n", out));
  EXPECT_EQ(out, "foobar");
}

TEST(QelFormClipboardText, DescriptionLayout) {
  auto label = Label("Titel", "Kunde");
  const std::string text = QelEncodeClipboardObject("Titel", "TQelLabel", *label);
  // The record comes from the same function that the encoder uses, so this test pins down the
  // header, the indent, the line length and the "end", not the content of the record.
  const std::string digits = QelBase64Encode(QelMaskElementBytes(*label));
  std::string expected = "object Titel: TQelLabel\n";
  for (size_t i = 0; i < digits.size(); i += 64) expected += "  " + digits.substr(i, 64) + "\n";
  expected += "end\n";
  EXPECT_EQ(text, expected);
}

// Elements are compared by their stored bytes, which covers what the form file keeps without
// listing fields. The three objects bring in 8-bit umlauts, a negative coordinate and an element
// nested on a page.
TEST(QelFormClipboardText, ObjectsReadBackElementForElement) {
  auto label = Label("Titel", "Kunde \xE4\xF6\xFC");  // Windows-1252 umlauts
  auto edit = QelCreateMaskElement(qtInput);
  edit->Name = "Name1";
  edit->Left = -30;
  edit->Top = 7;
  auto pages = std::make_unique<TQelPageControlElement>();
  pages->Name = "Register";
  pages->AddPage(std::make_unique<TQelMaskPage>());
  pages->GetPage(0).Caption = "Seite 1";
  pages->GetPage(0).AddElement(Label("Innen", "drin"));
  const std::string text = QelEncodeClipboardObject("Titel", "TQelLabel", *label) +
                           QelEncodeClipboardObject("Name1", "TQelEdit", *edit) +
                           QelEncodeClipboardObject("Register", "TQelPageControl", *pages);
  // The second variant puts blank lines in front, which the reader has to skip before it looks for
  // a header.
  for (const std::string& variant : {text, std::string("\n\n") + text}) {
    TQelClipboardRead read = QelDecodeClipboardText(variant);
    EXPECT_EQ(read.Error, "");
    ASSERT_EQ(read.Objects.size(), 3u);
    EXPECT_EQ(read.Objects[0].Name, "Titel");
    EXPECT_EQ(read.Objects[0].ClassName, "TQelLabel");
    EXPECT_EQ(QelMaskElementBytes(*read.Objects[0].Element), QelMaskElementBytes(*label));
    EXPECT_EQ(read.Objects[1].ClassName, "TQelEdit");
    EXPECT_EQ(QelMaskElementBytes(*read.Objects[1].Element), QelMaskElementBytes(*edit));
    EXPECT_EQ(QelMaskElementBytes(*read.Objects[2].Element), QelMaskElementBytes(*pages));
    const auto* nested = dynamic_cast<const TQelPageControlElement*>(read.Objects[2].Element.get());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->GetPage(0).GetElement(0).Name, "Innen");
  }
  // Carriage returns before the line feeds read the same.
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(QelDecodeClipboardText(crlf).Objects.size(), 3u);
}

// Each damage after one good object: the good one stays, the error names
// the line of the damaged object's head, nothing throws.
TEST(QelFormClipboardText, DamagedTextsKeepWhatWasReadBefore) {
  auto label = Label("Titel", "Kunde");
  const std::string good = QelEncodeClipboardObject("Titel", "TQelLabel", *label);
  // Three lines: the damaged object's head is line 4.
  ASSERT_EQ(std::count(good.begin(), good.end(), '\n'), 3);
  const std::string digits = QelBase64Encode(QelMaskElementBytes(*label));
  // Puts the whole body on one line whatever its length, since the reader does not insist on 64
  // digits a line.
  auto object = [](const std::string& head, const std::string& body) { return head + "\n  " + body + "\nend\n"; };
  // The stored bytes begin with the type code, so changing the first bytes alters the type and
  // leaves the rest of the record intact.
  std::string unknownType = QelMaskElementBytes(*label);
  unknownType[0] = 99;
  std::string emptyType = QelMaskElementBytes(*label);
  // The cast keeps the low byte 0xF9; with 0xFF behind it the two bytes are -7 as a little-endian
  // 16-bit number.
  emptyType[0] = static_cast<char>(-7);
  emptyType[1] = static_cast<char>(0xFF);
  struct Case {
    const char* what;
    std::string damaged;
  } cases[] = {
      {"no header", "Titel: TQelLabel\n  " + digits + "\nend\n"},
      {"no colon", object("object Titel TQelLabel", digits)},
      {"empty name", object("object : TQelLabel", digits)},
      {"bad class", object("object Titel: TQel-Label", digits)},
      {"no end", "object Titel: TQelLabel\n  " + digits + "\n"},
      {"bad digits", object("object Titel: TQelLabel", digits.substr(0, digits.size() - 4) + "*AAA")},
      {"no digits", object("object Titel: TQelLabel", "")},
      {"cut element", object("object Titel: TQelLabel", QelBase64Encode(QelMaskElementBytes(*label).substr(0, 20)))},
      {"long element", object("object Titel: TQelLabel", QelBase64Encode(QelMaskElementBytes(*label) + "X"))},
      {"unknown type", object("object Titel: TQelLabel", QelBase64Encode(unknownType))},
      {"no element", object("object Titel: TQelLabel", QelBase64Encode(emptyType))},
      {"huge text length", object("object Titel: TQelLabel",
                                  QelBase64Encode(QelMaskElementBytes(*label).substr(0, 2) + "\xFF\xFF\xFF\x7F"))},
  };
  // A good object follows the damage as well, so a count of one shows both that the first was kept
  // and that reading did not resume after the error.
  for (const Case& c : cases) {
    TQelClipboardRead read;
    ASSERT_NO_THROW(read = QelDecodeClipboardText(good + c.damaged + good)) << c.what;
    ASSERT_EQ(read.Objects.size(), 1u) << c.what;
    EXPECT_EQ(read.Objects[0].Name, "Titel");
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // the prefix.
    EXPECT_EQ(read.Error.rfind("Zeile 4: ", 0), 0u) << c.what << ": " << read.Error;
  }
}

// The description's name is the control's: an element whose own name
// differs follows it.
TEST(QelFormClipboardText, TheHeaderNamesTheElement) {
  // The record itself stores "Alt", so "Neu" can only come from the header line.
  auto label = Label("Alt", "x");
  const TQelClipboardRead read = QelDecodeClipboardText(QelEncodeClipboardObject("Neu", "TQelLabel", *label));
  ASSERT_EQ(read.Objects.size(), 1u);
  EXPECT_EQ(read.Objects[0].Element->Name, "Neu");
}

// A pasted page control's elements are named with it: each name that the
// form or an element named before it holds gets the first free number,
// at any depth; unnamed elements stay unnamed.
TEST(QelFormClipboardText, APastedElementAndThoseOnItsPagesGetFreeNames) {
  auto pages = std::make_unique<TQelPageControlElement>();
  pages->Name = "Seiten";
  for (int i = 0; i < 2; ++i) pages->AddPage(QelCreateMaskPage(0));
  pages->GetPage(0).AddElement(Label("A", "eins"));
  pages->GetPage(0).AddElement(Label("", "ohne Namen"));
  pages->GetPage(1).AddElement(Label("A", "zwei"));
  auto inner = std::make_unique<TQelPageControlElement>();
  inner->Name = "Seiten";
  inner->AddPage(QelCreateMaskPage(0));
  inner->GetPage(0).AddElement(Label("B", "tief"));
  pages->GetPage(1).AddElement(std::move(inner));

  // "B1" is taken but "B" is not, so the innermost label must keep its name; a number is appended
  // only on a clash.
  const std::vector<std::string> onTheForm = {"A", "Seiten", "B1"};
  QelNamePastedElement(*pages, [&](const std::string& name) {
    return std::find(onTheForm.begin(), onTheForm.end(), name) != onTheForm.end();
  });
  // Collects the names in the order they were handed out: the outer control, the elements of its
  // two pages, then the innermost label, which the loop does not reach.
  std::vector<std::string> names{pages->Name};
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < pages->GetPage(p).GetElementCount(); ++i) names.push_back(pages->GetPage(p).GetElement(i).Name);
  // Casting to a reference throws if that element is no page control, so a wrong tree fails here
  // instead of being read as one.
  const auto& nested = dynamic_cast<const TQelPageControlElement&>(pages->GetPage(1).GetElement(1));
  names.push_back(nested.GetPage(0).GetElement(0).Name);
  // Seiten is on the form and becomes Seiten1. The first A becomes A1; the second finds A on the
  // form and A1 just given, so it becomes A2. The inner Seiten likewise skips Seiten1 and gets
  // Seiten2.
  EXPECT_EQ(names, (std::vector<std::string>{"Seiten1", "A1", "", "A2", "Seiten2", "B"}));

  // A free name stays.
  auto label = Label("Frei", "x");
  // This lookup reports each name as free, so nothing may be appended.
  QelNamePastedElement(*label, [](const std::string&) { return false; });
  EXPECT_EQ(label->Name, "Frei");
}

}  // namespace
