// The form designer's clipboard over a live data window: the text a cut
// leaves on the clipboard, read by an independent base64 reader; a relation
// edit left as it was by copying and by pasting its copy; a grid pasted with
// its columns and their fields; a page control with the controls on its
// pages; a control on a field the form's table lacks; the corpus of the
// clipboard fuzz target and damaged copies pasted into the live designer;
// the clipboard keys typed in the frame, in the inspector's edit box and on
// the design surface.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/designers/form/QelFormEditorForm.h"
#include "app/designers/form/testsupport/FormEditorFixture.h"
#include "app/designers/form/testsupport/FormEditorFrameFixture.h"
#include "app/designers/model/form/QelFormClipboardText.h"
#include "app/designers/model/form/QelFormDesignRules.h"
#include "app/designers/surface/QelDesignSurface.h"
#include "app/designers/surface/testsupport/DesignWindowFixture.h"
#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelEdit.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelRelationEdit.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/testsupport/GridForms.h"
#include "app/shell/QelProjectWindow.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

// A grid on the window's own table, 600 by 300 at left, top; its header
// labels keep the element's default size.
std::unique_ptr<TQelConnectionField> DesignGrid(const std::string& name, int left, int top,
                                                const std::vector<std::string>& fields) {
  return GridElement(
      name, fields,
      {.left = left, .top = top, .right = left + 600, .bottom = top + 300, .headerWidth = 300, .headerHeight = 60});
}

// The data fields of a grid's columns, in column order.
std::vector<std::string> ColumnFields(TQelDataGrid& grid) {
  std::vector<std::string> fields;
  for (int i = 0; i < grid.DataGridColumns().Count(); ++i) {
    std::string field;
    QelMaskControlOf(grid.DataGridColumns().GetColumn(i)->EditControl())->GetDataField(field);
    fields.push_back(field);
  }
  return fields;
}

// The model's element of that name on the form's page, or nullptr.
const TQelMaskElement* ModelElement(const TQelMask& mask, const std::string& name) {
  const TQelMaskPage& page = mask.GetPage(0);
  for (int i = 0; i < page.GetElementCount(); ++i)
    if (page.GetElement(i).Name == name) return &page.GetElement(i);
  return nullptr;
}

// One description of a clipboard text as Qt's own base64 reader takes it
// apart: the header line, the element's bytes and whether every digit line
// but the last holds 64 digits.
struct ReadDescription {
  std::string header;
  std::string bytes;
  bool fullLines = true;
};

std::vector<ReadDescription> ReadDescriptions(const std::string& text) {
  std::vector<ReadDescription> read;
  std::vector<std::string> digits;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (line.rfind("object ", 0) == 0) {
      read.push_back({line, {}, true});
      digits.clear();
    } else if (line == "end") {
      std::string joined;
      for (size_t i = 0; i < digits.size(); ++i) {
        if (i + 1 < digits.size() && digits[i].size() != 64) read.back().fullLines = false;
        joined += digits[i];
      }
      read.back().bytes = QByteArray::fromBase64(QByteArray::fromStdString(joined)).toStdString();
    } else {
      EXPECT_EQ(line.rfind("  ", 0), 0u) << line;
      digits.push_back(line.substr(2));
    }
  }
  return read;
}

// A form of 480 x 400 pixels on the table Posten (Nr, Name, Teile, a
// relation to Artikel): the label A, the edit Name, the relation edit
// Teile, the grid Liste over Nr and Name and the page control Seiten with
// the label Innen on its first page.
class FormEditorClipboardTest : public FormEditorFixture {
 public:
  void SetUp() override {
    FormEditorFixture::SetUp();
    QApplication::clipboard()->clear();
    auto artikel = NewTable("Artikel");
    artikel->FieldDefsVln().Add("Id", dtAutoInc, false, 0).Specification = "Name";
    artikel->FieldDefsVln().Add("Name", dtString, false, 20);
    artikel->CreateTable();
    artikel->Open();
    for (const char* name : {"Apfel", "Birne", "Kiwi"}) {
      artikel->Append();
      artikel->FieldByName("Name")->SetAsString(name);
      artikel->Post();
    }
    artikel->Close();
    auto posten = NewTable("Posten");
    posten->FieldDefsVln().Add("Nr", dtAutoInc, false, 0).Specification = "Name";
    posten->FieldDefsVln().Add("Name", dtString, false, 30);
    posten->FieldDefsVln().Add("Teile", dtRelation, false, 0).Specification = "Artikel";
    posten->CreateTable();
    posten->Open();
    posten->Append();
    posten->FieldByName("Name")->SetAsString("Erster");
    posten->FieldByName("Teile")->SetAsString("Apfel/Kiwi");
    posten->Post();
    posten->Close();
    TQelMask mask;
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 1200;
    page->Height = 1000;
    page->AddElement(DesignLabel("A", 100, 100, 350, 150));
    page->AddElement(DesignEdit("Name", "Name", 500, 100));
    auto teile = std::make_unique<TQelRelationField>();
    teile->Name = "Teile";
    teile->DataField = "Teile";
    teile->LineCount = 3;
    teile->Left = 100;
    teile->Top = 200;
    teile->Right = 400;
    teile->Bottom = 350;
    page->AddElement(std::move(teile));
    page->AddElement(DesignGrid("Liste", 100, 500, {"Nr", "Name"}));
    auto seiten = DesignPageControl("Seiten", 750, 500, 1150, 900, {"Eins", "Zwei"});
    seiten->GetPage(0).AddElement(DesignLabel("Innen", 50, 50, 300, 100, "Drinnen"));
    page->AddElement(std::move(seiten));
    mask.AddPage(std::move(page));
    OpenEditorOn(WriteForm(mask), "Posten");
    if (HasFatalFailure()) return;
    surface->SnapToGrid = false;
  }
  void TearDown() override {
    editor.reset();
    QApplication::clipboard()->clear();
    FormEditorFixture::TearDown();
  }

  void SelectNames(const std::vector<std::string>& names) {
    surface->ClearSelection();
    for (const std::string& name : names) surface->Select(Control(name), true);
  }
  std::string ClipboardText() { return QelQStringToAnsi(QApplication::clipboard()->text()); }
  // The model as the designer holds it now.
  const TQelMask& CapturedMask() {
    Window().CaptureMask();
    return Window().Mask();
  }
};

// Cut takes the controls off the form and leaves exactly their descriptions
// on the clipboard, the last selected first: the header with name and
// class, the element's bytes in lines of 64 base64 digits, "end".
TEST_F(FormEditorClipboardTest, CutLeavesTheControlsDescriptionsAndTakesThem) {
  const std::string labelBytes = QelMaskElementBytes(*ModelElement(CapturedMask(), "A"));
  const std::string editBytes = QelMaskElementBytes(*ModelElement(CapturedMask(), "Name"));
  SelectNames({"A", "Name"});
  editor->Action("ActEditCut")->trigger();

  const std::vector<ReadDescription> read = ReadDescriptions(ClipboardText());
  ASSERT_EQ(read.size(), 2u) << ClipboardText();
  EXPECT_EQ(read[0].header, "object Name: TQelDBEdit");
  EXPECT_EQ(read[1].header, "object A: TQelLabel");
  EXPECT_EQ(QByteArray::fromStdString(read[0].bytes).toHex().toStdString(),
            QByteArray::fromStdString(editBytes).toHex().toStdString());
  EXPECT_EQ(QByteArray::fromStdString(read[1].bytes).toHex().toStdString(),
            QByteArray::fromStdString(labelBytes).toHex().toStdString());
  EXPECT_TRUE(read[0].fullLines && read[1].fullLines);
  EXPECT_EQ(ClipboardText().back(), '\n');

  EXPECT_EQ(Control("A"), nullptr);
  EXPECT_EQ(Control("Name"), nullptr);
  EXPECT_EQ(SelectedNames(*surface), std::vector<std::string>{"<form>"});
  EXPECT_EQ(ModelElement(CapturedMask(), "A"), nullptr);
  EXPECT_EQ(ModelElement(CapturedMask(), "Name"), nullptr);
  EXPECT_NE(ModelElement(CapturedMask(), "Teile"), nullptr);
  EXPECT_TRUE(editor->IsModified());

  // Their names are free again: the paste gives them back under them.
  editor->Action("ActEditPaste")->trigger();
  EXPECT_EQ(SelectedNames(*surface), (std::vector<std::string>{"Name", "A"}));
  ASSERT_NE(Control("A"), nullptr);
  EXPECT_EQ(Control("A")->geometry(), QRect(40 + 20, 40 + 10, 100, 20));
}

// Copying writes the relation edit's element without touching the control,
// and pasting its copy leaves the original bound as it was.
TEST_F(FormEditorClipboardTest, CopyLeavesARelationEditAlone) {
  auto* teile = qobject_cast<TQelDBRelationEdit*>(Control("Teile"));
  ASSERT_NE(teile, nullptr);
  struct Look {
    std::string elementBytes;
    QRect geometry;
    int lineCount;
    Qt::ScrollBarPolicy vertical, horizontal;
    std::string field;
    TDataSource* source;
    bool bound, formNames, lookup;
    QString shown;
  };
  auto look = [this](TQelDBRelationEdit* edit) {
    std::unique_ptr<TQelMaskElement> element = edit->CreateMaskElement();
    edit->WriteProperties(element);
    element->Name.clear();
    return Look{QelMaskElementBytes(*element),
                edit->geometry(),
                edit->LineCount(),
                edit->Memo()->verticalScrollBarPolicy(),
                edit->Memo()->horizontalScrollBarPolicy(),
                edit->Link().FieldName(),
                edit->Link().DataSource(),
                edit->Link().Field() != nullptr,
                bool(edit->FormNamesCallback),
                bool(edit->LookupCallback),
                edit->Memo()->toPlainText()};
  };
  auto same = [](const Look& a, const Look& b, const char* when) {
    EXPECT_TRUE(a.elementBytes == b.elementBytes) << when;
    EXPECT_EQ(a.geometry, b.geometry) << when;
    EXPECT_EQ(a.lineCount, b.lineCount) << when;
    EXPECT_EQ(a.vertical, b.vertical) << when;
    EXPECT_EQ(a.horizontal, b.horizontal) << when;
    EXPECT_EQ(a.field, b.field) << when;
    EXPECT_EQ(a.source, b.source) << when;
    EXPECT_EQ(a.bound, b.bound) << when;
    EXPECT_EQ(a.formNames, b.formNames) << when;
    EXPECT_EQ(a.lookup, b.lookup) << when;
    EXPECT_EQ(a.shown, b.shown) << when;
  };
  const Look before = look(teile);
  // Designing, the window binds the control to its source and field but
  // opens no data and hooks no lookup.
  ASSERT_NE(before.source, nullptr);
  ASSERT_EQ(before.field, "Teile");
  ASSERT_TRUE(before.formNames);
  const std::string modelBefore = TQelFormFile::ToBytes(CapturedMask());

  SelectNames({"Teile"});
  editor->Action("ActEditCopy")->trigger();
  same(before, look(teile), "after copying");
  EXPECT_FALSE(editor->IsModified());
  EXPECT_TRUE(TQelFormFile::ToBytes(CapturedMask()) == modelBefore);

  editor->Action("ActEditPaste")->trigger();
  same(before, look(teile), "after pasting the copy");
  // The copy is bound to the same field and hooked as the original.
  auto* copy = qobject_cast<TQelDBRelationEdit*>(Control("Teile1"));
  ASSERT_NE(copy, nullptr);
  Look copied = look(copy);
  EXPECT_EQ(copied.field, "Teile");
  EXPECT_EQ(copied.source, before.source);
  EXPECT_TRUE(copied.formNames);
  EXPECT_EQ(copied.lookup, before.lookup);
  EXPECT_EQ(copied.lineCount, 3);
  EXPECT_EQ(copied.shown, before.shown);
  EXPECT_EQ(copied.geometry, before.geometry.translated(20, 10));
}

// A pasted grid brings its columns, each with its header and its field,
// as clones of its own: the original keeps its columns, and the form
// saves and reopens with both grids whole.
TEST_F(FormEditorClipboardTest, APastedGridBringsItsColumnsAndFields) {
  auto* liste = qobject_cast<TQelDataGrid*>(Control("Liste"));
  ASSERT_NE(liste, nullptr);
  ASSERT_EQ(ColumnFields(*liste), (std::vector<std::string>{"Nr", "Name"}));
  SelectNames({"Liste"});
  editor->Action("ActEditCopy")->trigger();
  editor->Action("ActEditPaste")->trigger();

  auto* copy = qobject_cast<TQelDataGrid*>(Control("Liste1"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ColumnFields(*copy), (std::vector<std::string>{"Nr", "Name"}));
  EXPECT_EQ(copy->ViewColumnCount(), 2);
  EXPECT_EQ(copy->GetDataSource(), liste->GetDataSource());
  for (int i = 0; i < 2; ++i) {
    TQelDataGridColumn* column = copy->DataGridColumns().GetColumn(i);
    TQelDataGridColumn* original = liste->DataGridColumns().GetColumn(i);
    EXPECT_NE(column->EditControl(), original->EditControl()) << i;
    EXPECT_NE(column->FormatControl(), original->FormatControl()) << i;
    EXPECT_EQ(column->FormatControl()->CaptionText(), original->FormatControl()->CaptionText()) << i;
  }
  EXPECT_EQ(ColumnFields(*liste), (std::vector<std::string>{"Nr", "Name"}));
  EXPECT_EQ(liste->ViewColumnCount(), 2);
  // The model holds the copy's columns: a page of headers, one of editors.
  const auto* pasted = dynamic_cast<const TQelConnectionField*>(ModelElement(CapturedMask(), "Liste1"));
  ASSERT_NE(pasted, nullptr);
  ASSERT_EQ(pasted->Mask->GetPageCount(), 2);
  ASSERT_EQ(pasted->Mask->GetPage(1).GetElementCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const auto* editor = dynamic_cast<const TQelMaskField*>(&pasted->Mask->GetPage(1).GetElement(i));
    ASSERT_NE(editor, nullptr) << i;
    EXPECT_EQ(editor->DataField, i == 0 ? "Nr" : "Name");
  }

  ScopedMessageAnswers answers;
  editor->Save();
  EXPECT_TRUE(answers.Asked().empty());
  editor.reset();
  // The first window's form class stays registered in the session.
  FormClassName = "FormClass_Posten_Wieder";
  OpenEditorOn(fileName, "Posten");
  ASSERT_FALSE(HasFatalFailure());
  for (const char* name : {"Liste", "Liste1"}) {
    auto* grid = qobject_cast<TQelDataGrid*>(Control(name));
    ASSERT_NE(grid, nullptr) << name;
    EXPECT_EQ(ColumnFields(*grid), (std::vector<std::string>{"Nr", "Name"})) << name;
  }
}

// A page control goes with the controls on its pages, and every pasted
// control gets a name of its own.
TEST_F(FormEditorClipboardTest, APastedPageControlBringsTheControlsOnItsPages) {
  SelectNames({"Seiten"});
  editor->Action("ActEditCopy")->trigger();
  const TQelClipboardRead read = QelDecodeClipboardText(ClipboardText());
  ASSERT_EQ(read.Objects.size(), 1u);
  const auto* element = dynamic_cast<const TQelPageControlElement*>(read.Objects[0].Element.get());
  ASSERT_NE(element, nullptr);
  ASSERT_EQ(element->GetPageCount(), 2);
  ASSERT_EQ(element->GetPage(0).GetElementCount(), 1);
  EXPECT_EQ(element->GetPage(0).GetElement(0).Name, "Innen");

  editor->Action("ActEditPaste")->trigger();
  auto* copy = qobject_cast<TQelPageControl*>(Control("Seiten1"));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->PageCount(), 2);
  auto* inner = qobject_cast<TQelLabel*>(Control("Innen1"));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->parentWidget(), copy->Page(0));
  EXPECT_EQ(inner->CaptionText(), "Drinnen");
  EXPECT_EQ(Control("Innen")->parentWidget(), qobject_cast<TQelPageControl*>(Control("Seiten"))->Page(0));
  // Saved and opened again, both page controls hold their label.
  editor->Save();
  editor.reset();
  FormClassName = "FormClass_Posten_Wieder";
  OpenEditorOn(fileName, "Posten");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(Control("Innen1"), nullptr);
  EXPECT_EQ(Control("Innen1")->parentWidget(), qobject_cast<TQelPageControl*>(Control("Seiten1"))->Page(0));
  EXPECT_EQ(Control("Innen")->parentWidget(), qobject_cast<TQelPageControl*>(Control("Seiten"))->Page(0));
}

// Copied from a form on another table: the edit on a field Posten lacks
// comes in unbound, keeps its field name and saves with it; the grid's
// column on that field is left out as on loading; no message.
TEST_F(FormEditorClipboardTest, APastedControlOnAFieldTheTableLacks) {
  auto ort = DesignEdit("OrtEdit", "Ort", 100, 800);
  auto grid = DesignGrid("OrtListe", 500, 800, {"Nr", "Ort"});
  ScopedMessageAnswers answers;
  editor->PasteText(QelEncodeClipboardObject("OrtEdit", "TQelEdit", *ort) +
                    QelEncodeClipboardObject("OrtListe", "TQelDataGrid", *grid));
  EXPECT_TRUE(answers.Asked().empty());
  EXPECT_EQ(SelectedNames(*surface), (std::vector<std::string>{"OrtEdit", "OrtListe"}));

  auto* edit = qobject_cast<TQelEdit*>(Control("OrtEdit"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Link().FieldName(), "Ort");
  EXPECT_EQ(edit->Link().Field(), nullptr);
  std::string field;
  auto* pastedGrid = qobject_cast<TQelDataGrid*>(Control("OrtListe"));
  ASSERT_NE(pastedGrid, nullptr);
  EXPECT_EQ(ColumnFields(*pastedGrid), std::vector<std::string>{"Nr"});

  editor->Save();
  EXPECT_TRUE(answers.Asked().empty());
  editor.reset();
  // The first window's form class stays registered in the session.
  FormClassName = "FormClass_Posten_Wieder";
  OpenEditorOn(fileName, "Posten");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(Control("OrtEdit"), nullptr);
  QelMaskControlOf(Control("OrtEdit"))->GetDataField(field);
  EXPECT_EQ(field, "Ort");
}

// The mask controls standing directly on the form.
std::vector<QWidget*> ControlsOnTheForm(TQelDataWindow& window) {
  std::vector<QWidget*> controls;
  for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (QelMaskControlOf(child) != nullptr) controls.push_back(child);
  return controls;
}

// Every text of the fuzz target's corpus, the designer's own copy of all
// its controls and damaged variants of it (VLN_FORM_CLIPBOARD_LIVE_ROUNDS,
// 100 by default) pasted into the live designer: each object read is added
// or refused with the system's message, never a crash, and the pasted
// controls are selected unless they landed among the parked ones; undo
// restores the model byte for byte.  The corpus and every 25th variant
// stay, and the form with them saves and opens again as saved.
TEST_F(FormEditorClipboardTest, FuzzTextsPasteIntoTheLiveDesigner) {
  editor->SelectAll();
  editor->Action("ActEditCopy")->trigger();
  const std::string good = ClipboardText();
  ASSERT_EQ(QelDecodeClipboardText(good).Objects.size(), 5u);
  struct Paste {
    std::string name, text;
    bool stays;
  };
  std::vector<Paste> pastes;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_form_clipboard"))
    pastes.push_back({input.name, input.Text(), true});
  pastes.push_back({"own copy", good, true});
  std::mt19937 random(8686);
  const std::string alphabet = std::string("AZaz09+/= \n:objectend\x01\xFF") + '\0';
  const int rounds = EnvironmentCount("VLN_FORM_CLIPBOARD_LIVE_ROUNDS", 100);
  for (int round = 0; round < rounds; ++round) {
    std::string text = good;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes && !text.empty(); ++i) {
      const size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          text[at] = alphabet[random() % alphabet.size()];
          break;
        case 1:
          text.erase(at, 1 + random() % 8);
          break;
        default:
          text.insert(at, 1, alphabet[random() % alphabet.size()]);
          break;
      }
    }
    pastes.push_back({"damaged " + std::to_string(round), text, round % 25 == 0});
  }

  ScopedMessageAnswers answers;
  for (const Paste& paste : pastes) {
    surface->ClearSelection();
    QApplication::clipboard()->setText(QelAnsiToQString(paste.text));
    // What the designer reads: the clipboard's text in the form's 8 bits.
    const size_t objects = QelDecodeClipboardText(ClipboardText()).Objects.size();
    const std::string model = TQelFormFile::ToBytes(CapturedMask());
    const std::vector<QWidget*> before = ControlsOnTheForm(Window());
    const size_t told = answers.Asked().size();
    editor->Action("ActEditPaste")->trigger();
    size_t added = 0, selectable = 0;
    for (QWidget* control : ControlsOnTheForm(Window())) {
      if (std::find(before.begin(), before.end(), control) != before.end()) continue;
      ++added;
      if (QelIsDesignableTop(control->y())) ++selectable;
    }
    const size_t refused = answers.Asked().size() - told;
    EXPECT_EQ(added + refused, objects) << paste.name;
    for (size_t i = told; i < answers.Asked().size(); ++i)
      EXPECT_FALSE(answers.Asked()[i].text.isEmpty()) << paste.name;
    if (added == 0) continue;
    EXPECT_EQ(surface->Selection().size(), selectable) << paste.name;
    if (paste.stays) continue;
    editor->Undo();
    EXPECT_TRUE(TQelFormFile::ToBytes(CapturedMask()) == model) << paste.name;
  }
  ASSERT_TRUE(editor->IsModified());

  // A damaged name that is no identifier is told of as the form's class
  // registers it; the save itself goes through.
  editor->Save();
  ASSERT_FALSE(editor->IsModified()) << answers.Asked().back().text.toStdString();
  const std::string saved = TQelFormFile::ToBytes(CapturedMask());
  editor.reset();
  // The first window's form class stays registered in the session.
  FormClassName = "FormClass_Posten_Wieder";
  OpenEditorOn(fileName, "Posten");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(TQelFormFile::ToBytes(CapturedMask()) == saved);
}

// Keys as a user types them in the frame: in the object inspector's edit
// box Ctrl+C, Ctrl+V, Ctrl+X and Del edit its text and leave the form
// alone; on the design surface the same keys copy, paste and delete the
// controls.
class FormEditorClipboardFrameTest : public FormEditorFrameFixture {};

TEST_F(FormEditorClipboardFrameTest, TheKeysActOnTheFocusedEditBoxElseOnTheControls) {
  ScopedMessageAnswers answers;
  TQelPropertyGrid* inspector = frame->ProjectWindow()->Inspector();
  ASSERT_NE(inspector, nullptr);
  auto* editor = dynamic_cast<TQelFormEditorForm*>(frame->OpenElementWindow("Kunden.Kunden", 4, 1));
  ASSERT_NE(editor, nullptr);
  frame->show();
  QApplication::setActiveWindow(frame.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  frame->ChildWindowActivate(editor);
  TQelDataWindow& window = *editor->DataWindow();
  QWidget* nameEdit = window.FindControlByName("NameEdit");
  ASSERT_NE(nameEdit, nullptr);
  editor->Designer()->Select(nameEdit);
  window.CaptureMask();
  const std::string before = TQelFormFile::ToBytes(window.Mask());

  const int row = inspector->Model().FindRow("QelName");
  ASSERT_GE(row, 0) << inspector->Model().Dump();
  inspector->SelectRow(row);
  QLineEdit* edit = inspector->ValueEdit();
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  ASSERT_TRUE(edit->hasFocus());
  QApplication::clipboard()->clear();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "NameEdit");
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit->text().toStdString(), "NameEditNameEdit");
  QTest::keyClick(edit, Qt::Key_Home);
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(edit->text().toStdString(), "ameEditNameEdit");
  for (int i = 0; i < 3; ++i) QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "ame");
  EXPECT_EQ(edit->text().toStdString(), "EditNameEdit");
  EXPECT_EQ(window.FindControlByName("NameEdit"), nameEdit);
  EXPECT_EQ(SelectedNames(*editor->Designer()), std::vector<std::string>{"NameEdit"});
  EXPECT_FALSE(editor->IsModified());
  window.CaptureMask();
  EXPECT_TRUE(TQelFormFile::ToBytes(window.Mask()) == before);
  edit->setText(QStringLiteral("NameEdit"));
  edit->setModified(false);

  // On the surface the keys reach the designer's commands.
  editor->Designer()->setFocus();
  ASSERT_TRUE(editor->Designer()->hasFocus());
  QTest::keyClick(editor->Designer(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QelQStringToAnsi(QApplication::clipboard()->text()).rfind("object NameEdit: ", 0), 0u);
  QTest::keyClick(editor->Designer(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_NE(window.FindControlByName("NameEdit1"), nullptr);
  EXPECT_EQ(SelectedNames(*editor->Designer()), std::vector<std::string>{"NameEdit1"});
  EXPECT_TRUE(editor->IsModified());
  QTest::keyClick(editor->Designer(), Qt::Key_Delete);
  EXPECT_EQ(window.FindControlByName("NameEdit1"), nullptr);
  EXPECT_EQ(window.FindControlByName("NameEdit"), nameEdit);
  QTest::keyClick(editor->Designer(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(window.FindControlByName("NameEdit"), nameEdit) << "the window itself is selected: nothing to cut";
  editor->Designer()->Select(nameEdit);
  QTest::keyClick(editor->Designer(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(window.FindControlByName("NameEdit"), nullptr);
  EXPECT_EQ(QelQStringToAnsi(QApplication::clipboard()->text()).rfind("object NameEdit: ", 0), 0u);
  EXPECT_TRUE(answers.Asked().empty());
  editor->SetModified(false);
  editor->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
