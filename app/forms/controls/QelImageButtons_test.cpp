// The picture buttons, the picture editor window and the picture option
// dialog: the contracts' conformance; storing writes subtype 2 and reads
// back; a second click shows the same window, a window opened after one
// was closed takes its place and size; the window on the button's field and
// source, bound once when the same field is set twice, closed by Ctrl+F4
// with its owner told; the value list of blob fields only; the grid
// button's language object without members; the option dialog's default.
#include "app/forms/controls/QelImageButtons.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QRadioButton>
#include <QTest>

#include "app/forms/controls/QelImage.h"
#include "app/forms/controls/QelPictureOptionDialog.h"
#include "app/forms/controls/testsupport/QelControlConformance.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/ui/QelGraphicFactory.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"

// The classes stand in the factory for the length of the test program
// only: other units of this executable expect placeholders for them.
class ScopedImageButtonClasses {
 public:
  // Registers on construction and takes both names out again on destruction, so the lifetime of
  // the object is the time the factory knows the classes.
  ScopedImageButtonClasses() { QelRegisterImageButtonClasses(); }
  ~ScopedImageButtonClasses() {
    QelUnregisterControlClass("TQelDBImageButton");
    QelUnregisterControlClass("TQelImageGridButton");
  }
};

template <class T>
struct ImageButtonTraits {
  // Builds the control without a data source, as the shared suite needs just an owner and a
  // parent.
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) {
    // A local static in a template: one object for each T, made at the first Make call and
    // destroyed at program exit. Later calls don't register again.
    static ScopedImageButtonClasses classes;
    return new T({owner, parent, nullptr, false});
  }
  static constexpr bool kWindowed = true;
};
template <>
struct QelConformanceTraits<TQelDBImageButton> : ImageButtonTraits<TQelDBImageButton> {};
template <>
struct QelConformanceTraits<TQelImageGridButton> : ImageButtonTraits<TQelImageGridButton> {};
using ImageButtonControls = ::testing::Types<TQelDBImageButton, TQelImageGridButton>;
INSTANTIATE_TYPED_TEST_SUITE_P(ImageButtons, QelControlConformance, ImageButtonControls);

namespace {

using VlnDataSet::TVlnTable;

template <class T>
class ImageButtonElement : public ::testing::Test {};
using ButtonClasses = ::testing::Types<TQelDBImageButton, TQelImageGridButton>;
TYPED_TEST_SUITE(ImageButtonElement, ButtonClasses);

// Runs for both buttons: an element goes through ReadProperties and WriteProperties, and each
// value must survive except the subtype, which becomes 2.
TYPED_TEST(ImageButtonElement, StoringWritesSubtypeTwoAndReadsBack) {
  TQelTestFormHost host;
  TQelPictureField field;
  field.Name = "Foto";
  field.DataField = "Bild";
  // Deliberately not 2, so the 2 found later must come from WriteProperties and not from the
  // input.
  field.Subtype = 1;
  field.PictureText = "Bild zeigen";
  // The buttons start with export allowed, so 0 shows that the flag was really read.
  field.AllowExport = 0;
  field.Color = 0x00336699;
  TypeParam button({&host, &host, nullptr, false});
  button.ReadProperties(field);
  EXPECT_EQ(button.DataField(), "Bild");
  EXPECT_FALSE(button.AllowExport());
  // Left null, which makes WriteProperties create the element itself.
  std::unique_ptr<TQelMaskElement> written;
  button.WriteProperties(written);
  auto* back = dynamic_cast<TQelPictureField*>(written.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Subtype, 2);
  EXPECT_EQ(back->DataField, "Bild");
  EXPECT_EQ(back->PictureText, "Bild zeigen");
  EXPECT_EQ(back->AllowExport, 0);
  EXPECT_EQ(back->Color, 0x00336699u);
  // The two buttons store the same kind of element, so even the grid button's element names the
  // form button's class here.
  EXPECT_EQ(QelControlClassForElement(*back, false, false), "TQelDBImageButton");
}

class ImageButtonTableTest : public EngineDataSetTest {
 protected:
  // The source gets the table last, when it is open and has a record, so the controls of the tests
  // find a current row.
  void SetUp() override {
    EngineDataSetTest::SetUp();
    QelInstallGraphicFactory();
    VlnRegisterStartupImageFormats();
    table = std::make_unique<TVlnTable>();
    table->SetDatabaseName("Db");
    table->SetTableName("Bilder");
    table->SetTableLevel(5);
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->FieldDefsVln().Add("Bild", dtBlob, false, 0);
    // A memo between the two blobs: the value list must skip it as well as the integer.
    table->FieldDefsVln().Add("Notiz", dtMemo, false, 0);
    table->FieldDefsVln().Add("Foto", dtBlob, false, 0);
    table->CreateTable();
    table->Open();
    table->Append();
    table->FieldByName("Nr")->SetAsInteger(1);
    table->Post();
    host.Source.SetDataSet(table.get());
  }
  // Order matters: controls go while their source and table still exist, the source lets go of the
  // table before it is freed, and the engine is shut down last.
  void TearDown() override {
    host.ClearControls();
    host.Source.SetDataSet(nullptr);
    table.reset();
    EngineDataSetTest::TearDown();
  }
  std::unique_ptr<TVlnTable> table;
  TQelTestFormHost host;
};

// Follows one button through its window's life: click, second request, move, Ctrl+F4, reopening.
TEST_F(ImageButtonTableTest, OneWindowPerButtonReopenedAtTheClosedOnesPlace) {
  auto* button = new TQelDBImageButton({&host, &host, &host.Source, false});
  button->SetDataField("Bild");
  button->SetAllowExport(false);
  QTest::mouseClick(button, Qt::LeftButton);
  TQelImageEditorForm* first = button->Opener().Window();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->windowTitle().toStdString(), "Bild");
  EXPECT_EQ(first->Image()->DataField(), "Bild");
  EXPECT_EQ(first->Image()->Provider().DataSource(), &host.Source);
  EXPECT_FALSE(first->Image()->AllowExport());
  EXPECT_EQ(first->size(), QSize(599, 460));
  button->ShowEditor();
  EXPECT_EQ(button->Opener().Window(), first);

  // Differs from the default 599 by 460 in place and size, so the second window can only match if
  // the bounds were remembered.
  first->setGeometry(40, 50, 300, 200);
  const QRect placed = first->geometry();
  TQelImageEditorForm* told = nullptr;
  // The opener's own handler must still run: without it window_ and the remembered bounds would
  // not be updated on closing.
  auto previous = first->OnCloseEditor;
  first->OnCloseEditor = [&](TQelImageEditorForm* window) {
    told = window;
    previous(window);
  };
  QTest::keyClick(first, Qt::Key_F4, Qt::ControlModifier);
  QApplication::processEvents();
  // The pointer is only compared, since the window may be gone by now.
  EXPECT_EQ(told, first);
  EXPECT_EQ(button->Opener().Window(), nullptr);
  EXPECT_EQ(button->Opener().RememberedBounds(), placed);
  button->ShowEditor();
  TQelImageEditorForm* second = button->Opener().Window();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->geometry(), placed);
  second->close();
}

// The request passes no source, so the one found in the window and in the qualified name must come
// from the host that holds the button.
TEST_F(ImageButtonTableTest, TheGridButtonOpensOnTheHoldersSource) {
  auto* grid = new TQelImageGridButton({&host, &host, nullptr, false});
  grid->SetDataField("Foto");
  grid->EditorButton()->trigger();
  ASSERT_NE(grid->Opener().Window(), nullptr);
  EXPECT_EQ(grid->Opener().Window()->Image()->Provider().DataSource(), &host.Source);
  std::string qualified;
  grid->GetQualifiedFieldName(qualified);
  EXPECT_EQ(qualified, "Bilder.Foto");
  grid->Opener().Window()->close();
  // No members: the status stays.
  int16_t status = 77;
  grid->ScriptDispatch(233, 2, status, nullptr, 1);
  EXPECT_EQ(status, 77);
}

// The list keeps the order of the field definitions: from Nr, Bild, Notiz, Foto remain Bild and
// Foto.
TEST_F(ImageButtonTableTest, TheDataFieldListHoldsOnlyBlobFields) {
  auto* button = new TQelDBImageButton({&host, &host, &host.Source, false});
  auto* grid = new TQelImageGridButton({&host, &host, nullptr, false});
  const std::vector<std::string> blobs = {"Bild", "Foto"};
  EXPECT_EQ(button->GetPropertyValues("DataField"), blobs);
  EXPECT_EQ(grid->GetPropertyValues("DataField"), blobs);
  EXPECT_TRUE(button->SetPropertyValue("DataField", "Foto"));
  EXPECT_EQ(button->DataField(), "Foto");
  EXPECT_FALSE(button->IsPropertyVisible("Glyph"));
  EXPECT_FALSE(button->IsPropertyVisible("OnClickAction"));
  EXPECT_TRUE(button->IsPropertyVisible("AllowExport"));
}

// Setting an unchanged name must not rebuild the link; the address of the data link, taken before
// and after, shows it.
TEST_F(ImageButtonTableTest, TheEditorBindsTheSameFieldOnce) {
  // Lives on the stack although it deletes itself on closing, so this test must not close it.
  TQelImageEditorForm window(nullptr);
  // Source first, then field, the reverse of the order in the opener; the binding has to work
  // either way.
  window.SetDataSource(&host.Source);
  window.SetDataField("Bild");
  TQelImage* image = window.Image();
  const auto* linkBefore = &image->Provider().DataLink();
  window.SetDataField("Bild");
  EXPECT_EQ(&image->Provider().DataLink(), linkBefore);
  EXPECT_EQ(image->DataField(), "Bild");
  EXPECT_TRUE(image->PopupAttached());
  // The window was never shown, yet the picture fills it, because the constructor sets the
  // geometry itself and doesn't wait for a resize event.
  EXPECT_EQ(DumpWidgetTree(&window), "TQelImageEditorForm ImageEditorForm \"\" 599x460 hidden enabled\n"
                                      "  TQelImage Image 0,0 599x460 visible enabled\n");
}

// Asks the same dialog twice: confirmed as it opens it embeds, and after a click on the link
// button it does not.
TEST(PictureOptionDialog, AcceptedUntouchedItEmbeds) {
  TQelPictureOptionDialog dialog;
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Optionen beim Import");
  int result = 0;
  {
    // The answerer is installed before Ask, which blocks until the dialog is finished, and is
    // removed at the end of the block.
    ScopedDialogAnswerer answer([](QDialog& shown) { shown.accept(); });
    result = dialog.Ask();
  }
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(dialog.GetEmbed());
  {
    ScopedDialogAnswerer answer([](QDialog& shown) {
      auto& options = static_cast<TQelPictureOptionDialog&>(shown);
      options.LinkButton()->click();
      options.accept();
    });
    dialog.Ask();
  }
  EXPECT_FALSE(dialog.GetEmbed());
}

}  // namespace
