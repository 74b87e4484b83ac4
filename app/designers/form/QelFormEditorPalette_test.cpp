// The form designer and the element palettes: drops as Qt's drag events
// with a palette's data (every standard prototype by its rules, on a label
// in a tab sheet, on a page control, snapped and not, a field prototype,
// foreign data refused), read back from the form model; and the host
// callbacks the designer gives the controls: the macro list over compiled
// modules, a new macro, the formula and text editors, FontNo brought in
// line, expression checks and the table-format dialog's callbacks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <functional>

#include "app/designers/form/QelElementPalette.h"
#include "app/designers/form/QelFormEditorDialogs.h"
#include "app/designers/form/QelFormEditorForm.h"
#include "app/designers/surface/QelDesignSurface.h"
#include "app/designers/form/testsupport/FormEditorFixture.h"
#include "app/designers/surface/testsupport/DesignWindowFixture.h"
#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelComboBox.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelRadioGroup.h"
#include "app/shell/QelStringEditorDialog.h"
#include "app/forms/controls/QelImage.h"
#include "app/forms/controls/QelPictureOptionDialog.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelRelationEdit.h"
#include "app/forms/controls/QelTabSheet.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/QelGridFormatDialog.h"
#include "app/shell/model/QelProject.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelFormUnits.h"
#include "app/ui/QelFontRecord.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "engine/relations/relation/VlnFieldDefTexts.h"

namespace {

// A form of 480 x 400 pixels: the label A, and the page control Register
// (pages Eins and Zwei) with the label Innen on its first page.
class FormEditorPaletteTest : public FormEditorFixture {
 public:
  // The page control's first page gets its label before the page control is moved into the page,
  // because the local pointer is empty afterwards. The mask must be complete when OpenEditor takes
  // it.
  void SetUp() override {
    FormEditorFixture::SetUp();
    TQelMask mask;
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 1200;
    page->Height = 1000;
    page->AddElement(DesignLabel("A", 100, 100, 350, 150));
    auto pages = DesignPageControl("Register", 100, 500, 1000, 900, {"Eins", "Zwei"});
    pages->GetPage(0).AddElement(DesignLabel("Innen", 50, 50, 300, 100));
    page->AddElement(std::move(pages));
    mask.AddPage(std::move(page));
    OpenEditor(mask);
    // An ASSERT that fails inside OpenEditor only leaves OpenEditor, so SetUp has to look for the
    // failure itself before it goes on.
    if (HasFatalFailure()) return;
    palette.SetImages(QelStandardElementImages());
    QelFillStandardElementPalette(palette);
  }
  // The editor is destroyed first, while everything the base fixture provides still exists.
  void TearDown() override {
    editor.reset();
    FormEditorFixture::TearDown();
  }

  // Gives the name under which the control is known to the form. Tests use it to find the element
  // of a dropped control, whose name they do not choose themselves.
  static std::string NameOf(QWidget* control) {
    std::string name;
    QelMaskControlOf(control)->GetQelName(name);
    return name;
  }
  // Finds a prototype by its visible caption, so the tests do not depend on the order of the
  // palette's rows.
  int Row(const char* caption) { return PaletteRow(palette, caption); }

  TQelElementPalette palette;
};

// Runs one table of 20 cases through the same drop. Each case names the expected widget class and
// type code, and a check for what is special about that prototype. After each round the control is
// deleted, so the cases do not influence each other.
TEST_F(FormEditorPaletteTest, EveryStandardPrototypeDropsByItsRules) {
  using Check = std::function<void(QWidget * control, const TQelMaskElement& element, const std::string& name)>;
  const Check none = [](QWidget*, const TQelMaskElement&, const std::string&) {};
  // Reads the caption as a Qt property, so one check serves labels, buttons and check boxes alike.
  // The name is in ANSI, hence the conversion before the comparison.
  const Check captionIsName = [](QWidget* control, const TQelMaskElement&, const std::string& name) {
    EXPECT_EQ(QelQStringToAnsi(control->property("Caption").toString()), name);
  };
  // A bound control must use the data source of the form's window itself, not merely have one.
  auto bound = [this](QWidget* control, const TQelMaskElement&, const std::string&) {
    EXPECT_EQ(FindControlDataSource(control), Window().ControlDataSource());
  };
  struct Case {
    const char* caption;
    const char* className;
    int16_t type;
    Check check;
  };
  // The lambdas refer to the checks above by reference. That holds because the table is used up
  // before this test function returns.
  const Case cases[] = {
      {"Rahmen", "TQelLabeledBevel", qtFrame, none},
      {"Beschriftung", "TQelLabel", qtLabel,
       [&](QWidget* control, const TQelMaskElement& element, const std::string& name) {
         captionIsName(control, element, name);
         // A cast to a reference throws std::bad_cast when the element has another class, so a
         // wrong model class ends the test instead of passing unnoticed.
         EXPECT_EQ(dynamic_cast<const TQelLabelElement&>(element).Caption, name);
         EXPECT_TRUE(static_cast<TQelLabel*>(control)->Transparent());
         EXPECT_EQ(element.Color, kQelParentColor);
       }},
      {"Tabelle", "TQelDataGrid", qtConnection, none},
      {"Schalter", "TQelButton", qtMacro,
       [&](QWidget* control, const TQelMaskElement& element, const std::string& name) {
         captionIsName(control, element, name);
         EXPECT_EQ(dynamic_cast<const TQelMacroField&>(element).Caption, name);
       }},
      {"Linie", "TQelLine", qtLine, none},
      {"Formel", "TQelFormulaLabel", qtExpression,
       [](QWidget*, const TQelMaskElement& element, const std::string&) {
         EXPECT_EQ(dynamic_cast<const TQelExpressionElement&>(element).Formula, "'Aktuelles Datum: ' + DateStr(Today)");
       }},
      {"Referenz", "TQelReferenceLabel", qtReference, none},
      {"Register", "TQelPageControl", qtPageControl,
       [](QWidget* control, const TQelMaskElement& element, const std::string&) {
         auto* pages = static_cast<TQelPageControl*>(control);
         // A new page control starts with two pages and shows the first, and the model has to hold
         // the same two pages.
         EXPECT_EQ(pages->PageCount(), 2);
         EXPECT_EQ(pages->currentIndex(), 0);
         EXPECT_EQ(dynamic_cast<const TQelPageControlElement&>(element).GetPageCount(), 2);
       }},
      {"Zeitgeber", "TQelTimer", qtTimer, none},
      {"Eingabefeld", "TQelDBEdit", qtInput, bound},
      {"Blob", "TQelImage", qtLogo, none},
      {"Kontrollkästchen", "TQelDBCheckBox", qtYesNo,
       [&](QWidget* control, const TQelMaskElement& element, const std::string& name) {
         captionIsName(control, element, name);
         bound(control, element, name);
       }},
      {"Optionsfeld", "TQelDBRadioGroup", qtSelection, bound},
      {"Kombinationsfeld", "TQelDBComboBox", qtInput, bound},
      {"Memo", "TQelDBMemo", qtMemo, bound},
      {"Kalender", "TQelDBDateTimePicker", qtDateTime, bound},
      {"Nachschlagefeld", "TQelDBLookupTableEdit", qtInput, bound},
      {"Relationsfeld", "TQelDBRelationEdit", qtRelation,
       [&](QWidget* control, const TQelMaskElement& element, const std::string& name) {
         EXPECT_EQ(static_cast<TQelDBRelationEdit*>(control)->LineCount(), 3);
         EXPECT_TRUE(static_cast<TQelDBRelationEdit*>(control)->FormNamesCallback != nullptr);
         bound(control, element, name);
       }},
      {"Memo Editor", "TQelDBMemoButton", qtMemo, none},
      {"Blob Editor", "TQelDBImageButton", qtPicture, none},
  };
  // Guards the table itself: a case added or removed has to be matched here.
  ASSERT_EQ(std::size(cases), 20u);
  // Snapping is switched on explicitly because the expected position depends on it: simply cutting
  // 45 and 29 down to multiples of 8 would give (40, 24), not (48, 32).
  surface->SnapToGrid = true;
  surface->GridStep = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const int row = Row(c.caption);
    // Without this check a misspelt caption would hand an invalid row to Drop and show up as a
    // failed drop.
    ASSERT_GE(row, 0);
    // The number of widgets is only required to grow, not to grow by one, since a control such as
    // the page control brings child widgets of its own.
    const size_t before = Window().findChildren<QWidget*>().size();
    // (45, 29) lies on empty space of the data window; the grid of 8 puts
    // the control at (48, 32).
    QWidget* control = Drop(palette, row, QPoint(45, 29));
    ASSERT_NE(control, nullptr);
    EXPECT_GT(Window().findChildren<QWidget*>().size(), before);
    // The class name is needed beside the type code, because different prototypes share a code:
    // input field, combo box and lookup field are all qtInput.
    EXPECT_STREQ(control->metaObject()->className(), c.className);
    // The parent must be the data window itself; a drop that hit another container would have put
    // the control there.
    EXPECT_EQ(control->parentWidget(), &Window());
    EXPECT_EQ(control->pos(), QPoint(48, 32));
    EXPECT_TRUE(editor->IsModified());
    const std::string name = NameOf(control);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(Window().FindControlByName(name), control);
    // Read back from the model the drop captured.
    const TQelMaskElement* element = Window().Mask().FindElement(name);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->TypeCode, c.type);
    // The model stores mask units, so the position is converted back to pixels. At 0.4 pixels per
    // unit, 48 pixels are 120 units across and 32 pixels are 80 units down.
    EXPECT_EQ(QelMaskToPixelX(element->Left), 48);
    EXPECT_EQ(QelMaskToPixelY(element->Top), 32);
    // The designer's host callbacks are installed.
    IQelMaskControl* mask = QelMaskControlOf(control);
    EXPECT_TRUE(mask->GetValueListProvider() != nullptr);
    EXPECT_TRUE(mask->GetNewMacroCreator() != nullptr);
    EXPECT_TRUE(mask->GetFormulaAssistant() != nullptr);
    EXPECT_TRUE(mask->GetTextEditor() != nullptr);
    c.check(control, *element, name);
    // Works on the dropped control because the drop leaves it selected. It also clears the spot
    // for the next case, which drops at the same point and would otherwise hit this control.
    editor->DeleteSelection();
    // The deletion must reach the model as well, not just remove the widget.
    EXPECT_EQ(Window().Mask().FindElement(name), nullptr);
  }
}

// A label cannot hold other controls, so a drop on it goes to the label's parent, here the tab
// sheet. Snapping is off so that the position can be compared exactly.
TEST_F(FormEditorPaletteTest, ADropOnALabelInATabSheetLandsOnTheSheetAtThePointWithinIt) {
  surface->SnapToGrid = false;
  QWidget* innen = Control("Innen");
  auto* sheet = qobject_cast<TQelTabSheet*>(innen->parentWidget());
  ASSERT_NE(sheet, nullptr);
  // The label's geometry is given in the sheet's coordinates, and the offset of (7, 5) moves the
  // point from the label's corner into the label.
  const QPoint inSheet = innen->geometry().topLeft() + QPoint(7, 5);
  // Drop takes a point of the form, so the sheet's point is mapped up to the window. The drop has
  // to undo this mapping, which the check of the position proves.
  const QPoint formPoint = sheet->mapTo(&Window(), inSheet);
  QWidget* control = Drop(palette, Row("Eingabefeld"), formPoint);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->parentWidget(), sheet);
  EXPECT_EQ(control->pos(), inSheet);
  // In the model: an element of the page control's first page.
  const auto* pages = dynamic_cast<const TQelPageControlElement*>(Window().Mask().FindElement("Register"));
  ASSERT_NE(pages, nullptr);
  // The new control has to be stored below the first page. Finding it somewhere in the mask would
  // not show that it moves and hides with its page.
  EXPECT_NE(pages->GetPage(0).FindElement(NameOf(control)), nullptr);
}

TEST_F(FormEditorPaletteTest, ADropOnAPageControlLandsOnItsActivePage) {
  surface->SnapToGrid = false;
  auto* pages = qobject_cast<TQelPageControl*>(Control("Register"));
  ASSERT_NE(pages, nullptr);
  // The second page is shown because it is not the one shown at the start; a drop that simply took
  // page 0 would then fail the test.
  pages->ShowPage(1);
  // The tab bar belongs to the page control itself, not to a page.
  const QPoint onTabs = pages->mapTo(&Window(), pages->tabBar()->geometry().topRight() + QPoint(20, 3));
  // Makes sure of the precondition: the surface really finds the page control at this point, and
  // not a page or a control on it.
  ASSERT_EQ(surface->ControlAt(onTabs), pages);
  QWidget* control = Drop(palette, Row("Beschriftung"), onTabs);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->parentWidget(), pages->Page(1));
  // The expected place is the same point seen from the page. As the point lies outside the page, a
  // coordinate can be negative, and the drop is expected to keep it unchanged.
  EXPECT_EQ(control->pos(), pages->Page(1)->mapFrom(&Window(), onTabs));
}

TEST_F(FormEditorPaletteTest, AFieldPrototypeDropsBoundToItsFieldWithItsDefaults) {
  TQelElementPalette fields;
  // Rows follow the order of the fields given, so row 1, used for the drop below, is the string
  // field Ort.
  QelFillTableElementPalette(fields, {{"Nr", dtInteger}, {"Ort", dtString}});
  surface->SnapToGrid = false;
  QWidget* control = Drop(fields, 1, QPoint(300, 21));
  ASSERT_NE(control, nullptr);
  EXPECT_STREQ(control->metaObject()->className(), "TQelDBEdit");
  EXPECT_EQ(control->pos(), QPoint(300, 21));
  const auto* element = dynamic_cast<const TQelInputField*>(Window().Mask().FindElement(NameOf(control)));
  ASSERT_NE(element, nullptr);
  // The binding has two halves: the element names its field, and the control uses the window's
  // data source. A control with just one of them would show no data of the field.
  EXPECT_EQ(element->DataField, "Ort");
  EXPECT_EQ(FindControlDataSource(control), Window().ControlDataSource());
}

TEST_F(FormEditorPaletteTest, ForeignDataIsRefusedAndADropIsUndoneByteForByte) {
  // The model is brought up to date with the controls first. Otherwise a later capture could
  // change the bytes by itself and the comparisons below would say nothing about the drops.
  Window().CaptureMask();
  const std::string before = ModelBytes();
  QMimeData text;
  // The text equals the caption of a real prototype, which shows that plain text is not taken for
  // palette data.
  text.setText(QStringLiteral("Eingabefeld"));
  EXPECT_EQ(DropData(&text, QPoint(45, 29)), nullptr);
  QMimeData forged;
  // The right data type alone is not enough either: the content was not produced by a palette and
  // the drop must give no control.
  forged.setData(QString::fromLatin1(TQelElementPalette::kMimeType), "1:0");
  EXPECT_EQ(DropData(&forged, QPoint(45, 29)), nullptr);
  // Outside the form nothing is accepted either.
  EXPECT_EQ(Drop(palette, Row("Eingabefeld"), QPoint(-3, 10)), nullptr);
  // Refused drops must leave no trace, neither in the model nor in the changed mark.
  EXPECT_EQ(ModelBytes(), before);
  EXPECT_FALSE(editor->IsModified());

  ASSERT_NE(Drop(palette, Row("Eingabefeld"), QPoint(45, 29)), nullptr);
  EXPECT_NE(ModelBytes(), before);
  // A single undo has to take back everything the drop did, and comparing bytes also catches
  // leftovers that a search for the element would miss.
  editor->Undo();
  EXPECT_EQ(ModelBytes(), before);
}

// ---- host callbacks

TEST_F(FormEditorPaletteTest, NewMacroTakesTheFramesNameAndKeepsItWithoutTheEvent) {
  QWidget* label = Control("A");
  // The creator is fetched once, before a handler is set, and used again after one is. It must
  // therefore look at the editor's OnNewMacro at the time of each call instead of remembering what
  // was set when it was installed.
  TQelNewMacroCreator create = QelMaskControlOf(label)->GetNewMacroCreator();
  ASSERT_TRUE(create != nullptr);
  std::string name = "Neu";
  // With no handler set the name goes through unchanged.
  create(label, name);
  EXPECT_EQ(name, "Neu");
  std::vector<std::string> asked;
  // The handler changes the name in place, and that is the way the final name gets back to the
  // control that asked: Neu goes in and Neu2 comes out.
  editor->OnNewMacro = [&](TQelFormEditorForm& from, std::string& wanted) {
    EXPECT_EQ(&from, editor.get());
    asked.push_back(wanted);
    wanted += "2";
  };
  create(label, name);
  EXPECT_EQ(name, "Neu2");
  // The handler saw the wanted name once and before its own change; the first call, made without a
  // handler, is not in the list.
  EXPECT_EQ(asked, (std::vector<std::string>{"Neu"}));
}

TEST_F(FormEditorPaletteTest, FontNumbersBeyondTheFormatsBecomeTheLastAndNegativeOnesKeepTheirFont) {
  const int count = Window().Mask().GetFormatCount();
  // With more than one format the last one differs from format 0, so falling back to the first
  // would be noticed.
  ASSERT_GT(count, 1);
  IQelMaskControl* a = QelMaskControlOf(Control("A"));
  IQelMaskControl* innen = QelMaskControlOf(Control("Innen"));
  // This number is beyond the end by any count: valid numbers run from 0 to count - 1, and count +
  // 5 has to become count - 1.
  a->SetFontNo(count + 5);
  QFont own(QStringLiteral("Courier New"), 23);
  // A negative number means the control carries a font of its own. The unusual size of 23 points
  // makes it easy to see whether that font survives.
  innen->SetFontNo(-1);
  innen->SetFont(own);
  editor->BringFontsInLine();
  EXPECT_EQ(a->GetFontNo(), count - 1);
  // Correcting the number is not enough, as the control must also take on the font which that
  // format describes.
  EXPECT_EQ(a->GetFont(), QelFontFromRecord(Window().Mask().GetFormat(count - 1).Font.Bytes));
  EXPECT_EQ(innen->GetFontNo(), -1);
  EXPECT_EQ(innen->GetFont().pointSize(), 23);
}

TEST_F(FormEditorPaletteTest, ListsForLookupsComeFromTheProject) {
  TQelProject project;
  // The reference is taken before the pointer is moved into the project. It stays valid because
  // the move hands over ownership and leaves the family object where it is.
  auto add = [&](const char* name, const char* file) -> TQelProjectFamily& {
    auto family = std::make_unique<TQelProjectFamily>();
    family->Name = name;
    family->FileName = file;
    TQelProjectFamily& added = *family;
    project.AddFamily(std::move(family));
    return added;
  };
  TQelProjectFamily& kunden = add("Kunden", "/p/Kunden.dat");
  add("Orte", "/p/Orte.dat");
  auto form = std::make_unique<TQelProjectForm>();
  form->Name = "Eingabe";
  form->FileName = "/p/KundenEingabe.frm";
  kunden.AddElement(std::move(form));
  editor->Project = &project;
  EXPECT_EQ(editor->GetTableList(), (std::vector<std::string>{"Kunden", "Orte"}));
  // Each entry has the form's file name without folder and extension before the equals sign and
  // its element name after it. The two differ here on purpose, so that a mix-up would show.
  EXPECT_EQ(editor->GetFamilyForms("Kunden"), (std::vector<std::string>{"KundenEingabe=Eingabe"}));
  // An unknown table gives an empty list instead of an error.
  EXPECT_TRUE(editor->GetFamilyForms("Fehlt").empty());
}

// The macro list over a compiled project: the form's table first (its form
// module unprefixed and its other modules prefixed, one sorted run), then
// the other tables in project order; a module the program lacks and a
// table without data set add nothing.
TEST_F(FormEditorPaletteTest, TheMacroListHoldsTheProceduresOfTheProjectsModules) {
  // Writes a module source below the test's temporary folder and returns the full path, which has
  // to be the same in the project and in the compiled program for the two to be matched.
  auto write = [&](const std::string& name, const std::string& source) {
    const std::string file = temp.File(name);
    std::ofstream(file) << source;
    return file;
  };
  // Zeigen stands before Auf in the source, so the expected list shows that the names are sorted
  // and not taken in the order of the text.
  const std::string formModule = write("Eingabe.mod", "procedure Zeigen\nendproc\nprocedure Auf\nendproc\n");
  const std::string tools = write("Tools.mod", "procedure Print\nendproc\nprocedure Check\nendproc\n");
  const std::string hilfe = write("Hilfe.mod", "procedure Zurueck\nendproc\n");
  // This module gets a place in the project below but is not handed to the compiler, so its
  // procedure Nie must not appear.
  const std::string missing = write("Fehlt.mod", "procedure Nie\nendproc\n");
  // The source compiles like the others. Its procedure stays out of the list because its table has
  // no data set.
  const std::string broken = write("Kaputt.mod", "procedure Gut\nendproc\n");
  TQelProject project;
  auto add = [&](const char* name) -> TQelProjectFamily& {
    auto family = std::make_unique<TQelProjectFamily>();
    family->Name = name;
    family->FileName = temp.File(std::string(name) + ".dat");
    TQelProjectFamily& added = *family;
    project.AddFamily(std::move(family));
    return added;
  };
  auto addModule = [](TQelProjectFamily& family, const std::string& file) {
    auto module = std::make_unique<TQelProjectModule>();
    module->Name = "Modul";
    module->FileName = file;
    family.AddElement(std::move(module));
  };
  // Kunden is added last although its form is the one being edited. Its procedures must still come
  // first, which project order alone would not give.
  TQelProjectFamily& orte = add("Orte");
  addModule(orte, hilfe);
  TQelProjectFamily& ohne = add("Ohne");
  addModule(ohne, broken);
  TQelProjectFamily& kunden = add("Kunden");
  auto form = std::make_unique<TQelProjectForm>();
  form->Name = "Eingabe";
  // The family owns a form with the file name from the fixture, and this marks Kunden as the table
  // of the form in the editor.
  form->FileName = fileName;
  // The form's own module hangs on the form, while the modules added by addModule are separate
  // elements of the family. This difference decides whether a procedure gets a prefix.
  form->GetModule().FileName = formModule;
  kunden.AddElement(std::move(form));
  addModule(kunden, tools);
  addModule(kunden, missing);
  // Modules left from earlier use would be compiled too and add procedures, so the list is emptied
  // first.
  scripting.ClearProjectModules();
  for (const auto& [table, file] : {std::pair{"Kunden", formModule}, std::pair{"Kunden", tools},
                                    std::pair{"Orte", hilfe}, std::pair{"Ohne", broken}})
    scripting.AddProjectModule(table, "", file);
  const std::string program = temp.File("Projekt.prg");
  // Compiling writes the program file and loading reads it back, so the order matters. The macro
  // list is drawn from the program loaded here.
  scripting.CompileProject(program);
  scripting.LoadProgram(program);

  editor->Project = &project;
  std::vector<std::string> asked;
  // Records each file asked for and gives the window's main table for every family but Ohne. Which
  // table comes back is not important here, only whether there is one.
  editor->OnGetFamilyTable = [&](const std::string& file) -> VlnDataSet::TVlnTable* {
    asked.push_back(file);
    // "Ohne" has no open data set.
    return file == ohne.FileName ? nullptr : Window().MainTable();
  };
  // Three fixed entries come first. Then Auf and Zeigen from the form's module are sorted together
  // with Tools.Check and Tools.Print, and the prefixed name from Orte ends the list.
  EXPECT_EQ(editor->GetMacroList(),
            (std::vector<std::string>{"", "<Neues Makro>", "<Formel-Assistent>", "Auf", "Tools.Check", "Tools.Print",
                                      "Zeigen", "Hilfe.Zurueck"}));
  // Each table is asked for once, the form's own first and the others in project order. Ohne is
  // asked as well, since its missing data set is only known from the answer.
  EXPECT_EQ(asked, (std::vector<std::string>{kunden.FileName, orte.FileName, ohne.FileName}));
  // The controls ask through their value-list callback.
  std::vector<std::string> list;
  QelMaskControlOf(Control("A"))->GetValueListProvider()(Control("A"), list);
  // The callback has to give the same list as the direct call: 3 fixed entries, 4 of Kunden and 1
  // of Orte make 8.
  EXPECT_EQ(list.size(), 8u);
  // Without the project's tables only the three fixed entries remain.
  editor->OnGetFamilyTable = nullptr;
  EXPECT_EQ(editor->GetMacroList().size(), 3u);
}

// An expression error goes to the window's expression-error display with
// control and property; any other error to a box captioned "Fehler".
TEST_F(FormEditorPaletteTest, AnExpressionThatDoesNotCompileIsReportedWithControlAndProperty) {
  // Collects element and property as one text, so a single comparison shows both that a report
  // came and where it pointed.
  std::vector<std::string> reported;
  Window().OnExpressionError = [&](TQelDataWindow&, const EVorlaneDBExpressionError&, const std::string& element,
                                   const std::string& property) { reported.push_back(element + "." + property); };
  // A valid expression returns true and reports nothing, which the list of exactly one entry
  // confirms after the next call.
  EXPECT_TRUE(editor->CheckExpression(u"A", u"OnClickAction", u"1 + 2"));
  EXPECT_FALSE(editor->CheckExpression(u"A", u"OnClickAction", u"1 + "));
  EXPECT_EQ(reported, (std::vector<std::string>{"A.OnClickAction"}));
  EXPECT_TRUE(editor->CheckCondition(u"A", u"EnableCondition", u"1 = 1"));
  // From here on message boxes are answered and counted, because the broken condition may be
  // reported by a box instead of through the handler.
  ScopedMessageAnswers answers;
  EXPECT_FALSE(editor->CheckCondition(u"A", u"EnableCondition", u"1 = = "));
  const size_t boxes = answers.Asked().size();
  // One report came from the expression above, so the condition must add exactly one more, by
  // either way. Two reports for one error would fail just like none.
  EXPECT_EQ(reported.size() + boxes, 2u);
  if (boxes == 1) {
    EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
  }
}

TEST_F(FormEditorPaletteTest, TheTextEditorTakesTheTextOverAfterOkAndMarksTheFormChanged) {
  QWidget* label = Control("A");
  TQelTextEditor edit = QelMaskControlOf(label)->GetTextEditor();
  ASSERT_TRUE(edit != nullptr);
  // The editor works on the caller's text in place, and the return value tells whether it was
  // taken over.
  std::string text = "alt";
  {
    // The answerer closes the dialog as soon as it runs. It is set up in a block of its own so
    // that it is gone before the next dialog needs another answer.
    ScopedDialogAnswerer answer([](QDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(edit(label, text));
  }
  EXPECT_EQ(text, "alt");
  EXPECT_FALSE(editor->IsModified());
  {
    ScopedDialogAnswerer answer([](QDialog& dialog) {
      // The text goes into the dialog's edit field as if typed, and only the accept afterwards
      // hands it to the caller.
      if (auto* box = dialog.findChild<QPlainTextEdit*>()) box->setPlainText(QStringLiteral("neu\nzwei"));
      dialog.accept();
    });
    EXPECT_TRUE(edit(label, text));
  }
  // Only a change is required here; how the line break comes back is left open.
  EXPECT_NE(text, "alt");
  EXPECT_TRUE(editor->IsModified());
}

// Picture loading: a file chosen and the option dialog answered embed or
// link; cancelling either dialog changes nothing.
TEST_F(FormEditorPaletteTest, APictureIsEmbeddedOrLinkedAndACancelChangesNothing) {
  surface->SnapToGrid = false;
  auto* image = dynamic_cast<TQelImage*>(Drop(palette, Row("Blob"), QPoint(40, 200)));
  ASSERT_NE(image, nullptr);
  // The drop itself marked the form as changed. The mark is cleared so that the checks after the
  // cancelled dialogs and after the loading speak about LoadPicture alone.
  editor->SetModified(false);
  // A real file is needed because LoadPicture reads the chosen picture. A small one with a plain
  // colour is enough.
  QImage picture(6, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const std::string file = temp.File("Bild.bmp");
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "BMP"));
  // What each dialog answers: the file dialog accepts the file or cancels,
  // the option dialog takes the choice or cancels.
  enum class Answer { Embed, Link, CancelFile, CancelOptions };
  // Builds one answer for both dialogs, which come one after the other: the type of the dialog
  // tells which is asking. The choice and the file name are copied into the lambda, as it is used
  // after this function has returned.
  auto answerer = [&](Answer answer) {
    return [answer, file](QDialog& dialog) {
      if (auto* files = dynamic_cast<QFileDialog*>(&dialog)) {
        // With this answer the option dialog must not come up at all, because there is no file to
        // embed or link.
        if (answer == Answer::CancelFile) return dialog.reject();
        files->selectFile(QString::fromStdString(file));
        return dialog.accept();
      }
      auto* options = dynamic_cast<TQelPictureOptionDialog*>(&dialog);
      ASSERT_NE(options, nullptr);
      // Checked each time the options open, so embedding is preselected again even after a picture
      // was linked before.
      EXPECT_TRUE(options->GetEmbed()) << "embed is the start";
      if (answer == Answer::CancelOptions) return dialog.reject();
      if (answer == Answer::Link) options->LinkButton()->setChecked(true);
      dialog.accept();
    };
  };
  const std::string before = ModelBytes();
  // Both ways out are tried on the same control, and only afterwards are model, mark and picture
  // checked, so a trace left by either would show.
  for (Answer cancel : {Answer::CancelFile, Answer::CancelOptions}) {
    ScopedDialogAnswerer answer(answerer(cancel));
    EXPECT_FALSE(editor->LoadPicture(image));
  }
  EXPECT_EQ(ModelBytes(), before);
  EXPECT_FALSE(editor->IsModified());
  EXPECT_FALSE(image->HasPicture());
  {
    // Linking comes before embedding, so the second load has to replace an existing link and not
    // just fill an empty control.
    ScopedDialogAnswerer answer(answerer(Answer::Link));
    EXPECT_TRUE(editor->LoadPicture(image));
  }
  EXPECT_FALSE(image->Embedded());
  // A linked picture keeps the full path of the chosen file and is nevertheless loaded and shown.
  EXPECT_EQ(image->FileName(), file);
  EXPECT_TRUE(image->HasPicture());
  EXPECT_TRUE(editor->IsModified());
  {
    ScopedDialogAnswerer answer(answerer(Answer::Embed));
    EXPECT_TRUE(editor->LoadPicture(image));
  }
  EXPECT_TRUE(image->Embedded());
  // The model must differ from the state before any picture was loaded, as the picture's settings
  // belong to the form that is saved.
  EXPECT_NE(ModelBytes(), before);
  // Not a picture control: nothing asked.
  EXPECT_FALSE(editor->LoadPicture(Control("A")));
}

// "ColorFocused" opens the colour dialog at the focused colour and writes
// only it; the form's colours are the dialog's custom colours and come
// back edited.
TEST_F(FormEditorPaletteTest, TheColourDialogWritesTheChosenPropertyAndTheFormsColours) {
  QWidget* edit = Drop(palette, Row("Eingabefeld"), QPoint(40, 200));
  ASSERT_NE(edit, nullptr);
  IQelMaskControl* mask = QelMaskControlOf(edit);
  // Colours are kept with red in the lowest byte, then green, then blue. 0x0000FFFF is therefore
  // red and green, that is yellow, and the plain colour gets a different value to notice a mix-up
  // of the two properties.
  mask->SetColor(0x00C0C0C0);
  mask->SetColorFocused(0x0000FFFF);  // yellow
  Window().Mask().SetColor(0, 255);   // red
  editor->SetModified(false);
  // Taken after the colours above are set, so that this state, and not the one right after the
  // drop, is what cancel and undo have to give back.
  const std::string before = ModelBytes();
  {
    ScopedDialogAnswerer answer([](QDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(editor->EditColor({edit}, "ColorFocused"));
  }
  EXPECT_EQ(ModelBytes(), before);
  EXPECT_FALSE(editor->IsModified());
  QColor shown;
  QColor firstCustom;
  {
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      auto* colours = dynamic_cast<QColorDialog*>(&dialog);
      ASSERT_NE(colours, nullptr);
      EXPECT_EQ(dialog.windowTitle().toStdString(), "Farbauswahl");
      // Both values are read while the dialog is open, as it does not outlive the call, and they
      // are compared afterwards.
      shown = colours->currentColor();
      firstCustom = QColorDialog::customColor(0);
      // Qt keeps the custom colours for the whole program and not per dialog. The editor therefore
      // has to load the form's colours before the dialog opens and fetch them back after it
      // closes.
      QColorDialog::setCustomColor(0, QColor(0, 255, 0));
      colours->setCurrentColor(QColor(0, 0, 255));
      dialog.accept();
    });
    EXPECT_TRUE(editor->EditColor({edit}, "ColorFocused"));
  }
  EXPECT_EQ(shown, QColor(255, 255, 0));
  EXPECT_EQ(firstCustom, QColor(255, 0, 0));
  // The chosen QColor(0, 0, 255) is stored as 0x00FF0000, because blue is the highest of the three
  // bytes.
  EXPECT_EQ(mask->GetColorFocused(), 0x00FF0000u);
  EXPECT_EQ(mask->GetColor(), 0x00C0C0C0u);
  // The form's colour 0 was red (255) and comes back as the green entered in the dialog,
  // 0x0000FF00.
  EXPECT_EQ(Window().Mask().GetColor(0), 0x0000FF00u);
  EXPECT_TRUE(editor->IsModified());
  // One undo takes back the control's colour and the form's colour together, so both belong to a
  // single step.
  editor->Undo();
  EXPECT_EQ(ModelBytes(), before);
}

TEST_F(FormEditorPaletteTest, TheFontDialogChoosesAFormatForEveryShownControl) {
  const TQelMask& mask = Window().Mask();
  // The test selects row 2 further down, which needs at least three formats.
  ASSERT_GT(mask.GetFormatCount(), 2);
  IQelMaskControl* a = QelMaskControlOf(Control("A"));
  IQelMaskControl* innen = QelMaskControlOf(Control("Innen"));
  // Format 1 is set so that the row selected at the start can be told from a default of 0 and from
  // the row chosen later.
  a->SetFontNo(1);
  editor->SetModified(false);
  {
    ScopedDialogAnswerer answer([](QDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(editor->EditFont({Control("A")}));
  }
  EXPECT_EQ(a->GetFontNo(), 1);
  EXPECT_FALSE(editor->IsModified());
  int lines = 0;
  int startRow = -1;
  {
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      auto* fonts = dynamic_cast<TQelFontListDialog*>(&dialog);
      ASSERT_NE(fonts, nullptr);
      EXPECT_EQ(dialog.windowTitle().toStdString(), "Schriftartenbezeichner");
      // Number of lines and selected row are noted before the choice changes them.
      lines = fonts->List()->count();
      startRow = fonts->Selected();
      fonts->List()->setCurrentRow(2);
      dialog.accept();
    });
    // Goes through the general entry by property name this time, with two controls, while the
    // cancelled run above called the font editor directly.
    EXPECT_TRUE(editor->EditProperty({Control("A"), Control("Innen")}, "Font"));
  }
  EXPECT_EQ(lines, mask.GetFormatCount());
  // The dialog starts at the format of the first control given, which is number 1 from above.
  EXPECT_EQ(startRow, 1);
  // The choice applies to both controls given, and number and font have to agree in each.
  for (IQelMaskControl* control : {a, innen}) {
    EXPECT_EQ(control->GetFontNo(), 2);
    EXPECT_EQ(control->GetFont(), QelFontFromRecord(mask.GetFormat(2).Font.Bytes));
  }
  EXPECT_TRUE(editor->IsModified());
  // The dialogs the designer has of its own, and none for the rest.
  for (const char* property : {"Font", "Color", "ColorFocused", "Picture", "Glyph", "ValueList", "DataGridColumns"})
    EXPECT_TRUE(TQelFormEditorForm::HasPropertyEditor(property)) << property;
  // The names are compared exactly: "font" in small letters does not count as "Font".
  for (const char* property : {"Caption", "Left", "font", ""})
    EXPECT_FALSE(TQelFormEditorForm::HasPropertyEditor(property)) << property;
  // The property has an editor, but a label has no columns, so nothing is edited and the answer is
  // false.
  EXPECT_FALSE(editor->EditProperty({Control("A")}, "DataGridColumns"));
}

// Values of a combo box and the items of a radio group without a data
// field, one per line; a cancel keeps them.
TEST_F(FormEditorPaletteTest, AValueListEditedToThreeLinesKeepsExactlyThoseThreeValues) {
  surface->SnapToGrid = false;
  // The prototype creates the data-bound class, which derives from the one cast to here. The value
  // list is reached through that base.
  auto* combo = dynamic_cast<TQelComboBox*>(Drop(palette, Row("Kombinationsfeld"), QPoint(40, 200)));
  ASSERT_NE(combo, nullptr);
  auto* radio = dynamic_cast<TQelRadioGroup*>(Drop(palette, Row("Optionsfeld"), QPoint(300, 20)));
  ASSERT_NE(radio, nullptr);
  // Makes an answer that replaces the whole text and accepts. The text is copied into the lambda
  // because the lambda is used after this call has returned.
  auto typeIn = [](const QString& text) {
    return [text](QDialog& dialog) {
      auto* editorDialog = dynamic_cast<TQelStringEditorDialog*>(&dialog);
      ASSERT_NE(editorDialog, nullptr);
      editorDialog->Memo()->setPlainText(text);
      dialog.accept();
    };
  };
  {
    // The line break at the end must not become a fourth, empty value.
    ScopedDialogAnswerer answer(typeIn(QStringLiteral("eins\nzwei\ndrei\n")));
    EXPECT_TRUE(editor->EditProperty({combo}, "ValueList"));
  }
  EXPECT_EQ(combo->ValueList(), (std::vector<std::string>{"eins", "zwei", "drei"}));
  {
    ScopedDialogAnswerer answer(typeIn(QStringLiteral("ja\nnein")));
    EXPECT_TRUE(editor->EditProperty({radio}, "ValueList"));
  }
  ASSERT_EQ(radio->Items().size(), 2u);
  // Without a data field a line serves as both value and caption of an item.
  EXPECT_EQ(radio->Items()[1].Value, "nein");
  EXPECT_EQ(radio->Items()[1].Caption, "nein");
  const std::string before = ModelBytes();
  {
    ScopedDialogAnswerer answer([](QDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(editor->EditProperty({combo}, "ValueList"));
  }
  // After the cancel the control still has its three values, and the model is compared as well
  // since both could change separately.
  EXPECT_EQ(combo->ValueList().size(), 3u);
  EXPECT_EQ(ModelBytes(), before);
  // A label has no values to edit, so the call is refused without a dialog.
  EXPECT_FALSE(editor->EditProperty({Control("A")}, "ValueList"));
}

// A double click on a grid runs the table-format dialog with the
// designer's callbacks; its answer is kept in GridFormatsChanged.
// The table-format dialog hands the designer's seven callbacks to its
// column controls: each one, called by the column control (the seventh by
// a row's dialog button in the dialog's inspector), reaches the designer's
// own list or editor.
TEST_F(FormEditorPaletteTest, ADoubleClickOnAGridRunsTheFormatDialogWithTheDesignersCallbacks) {
  surface->SnapToGrid = false;
  QWidget* grid = Drop(palette, Row("Tabelle"), QPoint(40, 200));
  ASSERT_NE(grid, nullptr);
  // Set before the dialog opens, so that the name changed by this handler proves that the column's
  // request travels through the dialog to the designer.
  editor->OnNewMacro = [](TQelFormEditorForm&, std::string& name) { name += "2"; };
  std::vector<std::string> reported;
  Window().OnExpressionError = [&](TQelDataWindow&, const EVorlaneDBExpressionError&, const std::string& element,
                                   const std::string& property) { reported.push_back(element + "." + property); };
  int runs = 0;
  std::vector<std::string> opened;
  std::vector<std::string> macros;
  std::string macro = "Neu";
  std::vector<bool> answers;
  // This one function answers every dialog, including those that open while the format dialog is
  // still running. It tells them apart by type: any other dialog is noted by its class name and
  // cancelled, and the work goes on in the format dialog.
  ScopedDialogAnswerer answer([&](QDialog& dialog) {
    auto* format = dynamic_cast<TQelDataGridFormatDialog*>(&dialog);
    if (format == nullptr) {
      // An editor a callback opened.
      opened.push_back(dialog.metaObject()->className());
      dialog.reject();
      return;
    }
    ++runs;
    EXPECT_EQ(format->Grid, grid);
    // A column is needed because the callbacks hang on the column's control. The action adds
    // exactly one to the empty grid.
    format->InsertFormulaAct()->trigger();
    ASSERT_EQ(format->GetColumnCount(), 1);
    QWidget* column = format->GetEditControl(0);
    IQelMaskControl* control = QelMaskControlOf(column);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->GetValueListProvider() != nullptr);
    // Gives just the three fixed entries, as no project is set in this test.
    control->GetValueListProvider()(column, macros);
    ASSERT_TRUE(control->GetNewMacroCreator() != nullptr);
    control->GetNewMacroCreator()(column, macro);
    std::u16string formula = u"1";
    ASSERT_TRUE(control->GetFormulaAssistant() != nullptr);
    // The assistant's dialog is cancelled by the answerer above, so false is the expected answer,
    // and the same holds for the text editor and the colour row.
    answers.push_back(control->GetFormulaAssistant()(column, false, formula));
    std::string text = "alt";
    ASSERT_TRUE(control->GetTextEditor() != nullptr);
    answers.push_back(control->GetTextEditor()(column, text));
    ASSERT_TRUE(control->GetActionChanged() != nullptr);
    // The formula is broken on purpose. Its error has to arrive at the window's handler with the
    // column and property named here.
    control->GetActionChanged()(column, u"Spalte", u"Formel", u"1 + ");
    ASSERT_TRUE(control->GetPropertyChanged() != nullptr);
    {
      // The condition's error may come as a message box. Its caption then goes into the same list,
      // so the count of reports is two whichever way is taken.
      ScopedMessageAnswers boxes;
      control->GetPropertyChanged()(column, u"Spalte", u"Bedingung", u"1 = = ");
      for (const TQelMessageRequest& box : boxes.Asked()) reported.push_back(box.caption.toStdString());
    }
    // The header label's colour row: its button goes to the designer's
    // colour dialog.
    TQelPropertyGridModel& model = format->Inspector()->Model();
    // The row is searched by property name, and if it is missing the inspector's whole content is
    // printed with the failure.
    const int row = model.FindRow("Color");
    ASSERT_GE(row, 0) << model.Dump();
    answers.push_back(model.CallEditor(row));
    // The format dialog has to be closed from here, as it would otherwise wait for input and the
    // double click would not return.
    QTest::mouseClick(format->CancelBtn(), Qt::LeftButton);
  });
  // Set to the opposite of what the cancelled dialog should leave, so the check below proves that
  // the answer was really written.
  editor->GridFormatsChanged = true;
  // The surface lies over the form and receives the mouse, so the grid's centre is mapped first to
  // the form and then to the surface.
  const QPoint center = surface->FormToSurface(grid->mapTo(&Window(), grid->rect().center()));
  QTest::mouseDClick(surface, Qt::LeftButton, Qt::NoModifier, center);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(macros, (std::vector<std::string>{"", "<Neues Makro>", "<Formel-Assistent>"}));
  EXPECT_EQ(macro, "Neu2");
  // The order is that of the calls above: formula assistant, text editor, then colour row. The
  // format dialog itself is not in the list.
  EXPECT_EQ(opened, (std::vector<std::string>{"TQelExpressionDialog", "TQelStringEditorDialog", "QColorDialog"}));
  EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], "Spalte.Formel");
  // Either form of report is accepted for the condition, with the handler's text or the caption of
  // the box.
  EXPECT_TRUE(reported[1] == "Spalte.Bedingung" || reported[1] == "Fehler") << reported[1];
  EXPECT_FALSE(editor->GridFormatsChanged);
  EXPECT_TRUE(editor->IsModified());
}

// "Anzeige-Texte": a combo box over a selection's values and a radio group
// with a data field keep their values, one fixed row each, and take the
// display texts edited; a cancel changes nothing; undo restores the model.
class FormEditorAliasTest : public FormEditorFixture {
 public:
  // Opens a form with two selection fields. Wahl has no data field and becomes a combo box, while
  // Knopf is bound to Ort and becomes a radio group; the subtype given makes the difference.
  void SetUp() override {
    FormEditorFixture::SetUp();
    TQelMask mask;
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 1200;
    page->Height = 1000;
    page->AddElement(Selection("Wahl", 5, "", 100, {"a", "b", "c"}, "Eins\r\nZwei\r\nDrei"));
    page->AddElement(Selection("Knopf", 1, "Ort", 300, {"x", "y"}, "Iks\r\nYpsilon"));
    mask.AddPage(std::move(page));
    OpenEditor(mask);
  }

  // Values and display texts are kept apart in the element: the values as a list, the texts as one
  // string with a line per value. They belong together by position.
  static std::unique_ptr<TQelMaskElement> Selection(const std::string& name, int16_t subtype, const std::string& field,
                                                    int16_t top, std::vector<std::string> values,
                                                    const std::string& texts) {
    auto element = std::make_unique<TQelSelectionField>();
    element->Subtype = subtype;
    element->Name = name;
    element->DataField = field;
    element->Left = 100;
    element->Top = top;
    element->Right = 500;
    // The sum is an int in C++, so it is converted back to the narrow type of the field. With a
    // height of 150 the two fields reach from 100 to 250 and from 300 to 450 and do not overlap.
    element->Bottom = static_cast<int16_t>(top + 150);
    element->Values = std::move(values);
    element->ValueList = texts;
    return element;
  }

  // The dialog's rows as "value|text", then the texts set in order.
  std::function<void(QDialog&)> Answer(std::vector<std::string>& rows, std::vector<QString> texts) {
    // The caller's list of rows is filled by reference and has to outlive the dialog, whereas the
    // texts are copied.
    return [&rows, texts](QDialog& dialog) {
      auto* aliases = dynamic_cast<TQelEnumAliasDialog*>(&dialog);
      ASSERT_NE(aliases, nullptr);
      EXPECT_EQ(dialog.windowTitle().toStdString(), "Anzeige-Texte");
      QTableWidget* table = aliases->Table();
      ASSERT_EQ(table->columnCount(), 2);
      EXPECT_EQ(table->horizontalHeaderItem(0)->text().toStdString(), "Werte");
      EXPECT_EQ(table->horizontalHeaderItem(1)->text().toStdString(), "Anzeige-Texte");
      for (int i = 0; i < table->rowCount(); ++i) {
        // Each row is recorded before any text is replaced, so the list shows what the dialog
        // offered at the start.
        rows.push_back(QelQStringToAnsi(table->item(i, 0)->text()) + "|" + QelQStringToAnsi(table->item(i, 1)->text()));
        // The values are fixed.
        EXPECT_FALSE(table->item(i, 0)->flags() & Qt::ItemIsEditable);
        EXPECT_TRUE(table->item(i, 1)->flags() & Qt::ItemIsEditable);
      }
      // Stops at the shorter of the two lists. Rows without a new text keep the old one, which the
      // tests use to show that untouched rows stay as they are.
      for (size_t i = 0; i < texts.size() && static_cast<int>(i) < table->rowCount(); ++i)
        table->item(static_cast<int>(i), 1)->setText(texts[i]);
      dialog.accept();
    };
  }
};

TEST_F(FormEditorAliasTest, DisplayTextsOfAComboBoxAndARadioGroup) {
  auto* combo = dynamic_cast<TQelComboBox*>(Control("Wahl"));
  ASSERT_NE(combo, nullptr);
  // Confirms that the combo box takes its values from the field, since this is the case in which
  // the dialog for display texts appears and not the plain text editor.
  ASSERT_TRUE(combo->FieldValueList());
  // Each line pairs a value with its display text, divided by an equals sign.
  combo->SetValueList({"a=Eins", "b=Zwei", "c=Drei"});
  auto* radio = dynamic_cast<TQelRadioGroup*>(Control("Knopf"));
  ASSERT_NE(radio, nullptr);
  // A copy is kept, because the comparisons further down need the items as they were before the
  // editing.
  const std::vector<TQelRadioGroup::TItem> items = radio->Items();
  ASSERT_EQ(items.size(), 2u);
  Window().CaptureMask();
  const std::string before = ModelBytes();

  std::vector<std::string> rows;
  {
    // Two texts for three rows: a and b get new ones and c keeps Drei.
    ScopedDialogAnswerer answer(Answer(rows, {QStringLiteral("Erstens"), QStringLiteral("Zwo")}));
    EXPECT_TRUE(editor->EditProperty({combo}, "ValueList"));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"a|Eins", "b|Zwei", "c|Drei"}));
  // The values before the equals sign are unchanged, only the texts after it are new.
  EXPECT_EQ(combo->ValueList(), (std::vector<std::string>{"a=Erstens", "b=Zwo", "c=Drei"}));
  EXPECT_TRUE(editor->IsModified());
  editor->Undo();
  EXPECT_EQ(ModelBytes(), before);

  rows.clear();
  // The control is looked up again after the undo, so the test does not rely on the old pointer
  // surviving it.
  radio = dynamic_cast<TQelRadioGroup*>(Control("Knopf"));
  ASSERT_NE(radio, nullptr);
  editor->SetModified(false);
  {
    // A text with umlauts is used so that the conversion from the dialog to ANSI is tested too.
    ScopedDialogAnswerer answer(Answer(rows, {QStringLiteral("Größer")}));
    EXPECT_TRUE(editor->EditProperty({radio}, "ValueList"));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{items[0].Value + "|" + items[0].Caption,
                                            items[1].Value + "|" + items[1].Caption}));
  ASSERT_EQ(radio->Items().size(), 2u);
  EXPECT_EQ(radio->Items()[0].Caption, QelQStringToAnsi(QStringLiteral("Größer")));
  EXPECT_EQ(radio->Items()[0].Value, items[0].Value);
  // The second item got no new text and must be equal as a whole, value and caption.
  EXPECT_EQ(radio->Items()[1], items[1]);
  EXPECT_TRUE(editor->IsModified());

  // Cancelled: nothing changes.
  editor->SetModified(false);
  // Taken after the accepted edit, so the cancelled dialog has to keep the new text and not fall
  // back to the first state.
  const std::string kept = ModelBytes();
  {
    ScopedDialogAnswerer answer([](QDialog& dialog) { dialog.reject(); });
    // Calls the editor for display texts directly, while the runs above reached it through the
    // property name.
    EXPECT_FALSE(editor->EditAliases(radio));
  }
  EXPECT_FALSE(editor->IsModified());
  EXPECT_EQ(ModelBytes(), kept);
}

}  // namespace
