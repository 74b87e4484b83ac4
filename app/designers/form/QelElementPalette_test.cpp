// The element palette: its three parallel lists and the list view, what a
// drag of one of its rows carries and which data a drop takes, and the
// frame's standard and table palettes.
#include "app/designers/form/QelElementPalette.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QMimeData>
#include <QPointer>

#include <memory>

#include "app/designers/surface/testsupport/DesignWindowFixture.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/ui/QelAnsiText.h"
#include "engine/relations/relation/VlnFieldDefTexts.h"

namespace {

class ElementPaletteTest : public DesignWindowTest {
 protected:
  // Created under the hidden holder, as the fill functions do it, so the label has an owner even
  // before AddElement takes it.
  QWidget* NewLabel() { return QelCreateControlOfClass("TQelLabel", palette.PrototypeParent()); }
  // Reads the texts from the view rather than from Name, so a missed Refresh shows up as a
  // difference.
  std::vector<std::string> Items() const {
    std::vector<std::string> texts;
    for (int i = 0; i < palette.ListView()->count(); ++i)
      texts.push_back(QelQStringToAnsi(palette.ListView()->item(i)->text()));
    return texts;
  }
  // As a member it stays registered as living for the whole test body.
  TQelElementPalette palette;
};

TEST_F(ElementPaletteTest, AnUpdateRefreshesTheListOnceAtItsEndInInsertionOrder) {
  palette.BeginUpdate();
  palette.AddElement(NewLabel(), "Eins", 1);
  palette.AddElement(NewLabel(), "Zwei", 1);
  palette.AddElement(NewLabel(), "Drei", 1);
  EXPECT_EQ(palette.ListView()->count(), 0) << "refreshed before EndUpdate";
  palette.EndUpdate();
  EXPECT_EQ(Items(), (std::vector<std::string>{"Eins", "Zwei", "Drei"}));
  // Outside an update each prototype shows at once.
  palette.AddElement(NewLabel(), "Vier", 1);
  EXPECT_EQ(palette.ListView()->count(), 4);
  // The palette itself is not shown here, so isVisible would be false for any child. isVisibleTo
  // tells whether the prototype would appear if the palette were shown.
  for (int i = 0; i < palette.Count(); ++i) EXPECT_FALSE(palette.Prototype(i)->isVisibleTo(&palette)) << i;
}

TEST_F(ElementPaletteTest, ClearFreesThePrototypesAndAnAddAfterItShowsOnlyTheNewOne) {
  palette.AddElement(NewLabel(), "Alt", 1);
  // QPointer turns null when its object is destroyed, which tells a freed prototype from one
  // merely dropped from the lists.
  QPointer<QWidget> old = palette.Prototype(0);
  palette.Clear();
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(palette.ListView()->count(), 0);
  palette.AddElement(NewLabel(), "Neu", 1);
  EXPECT_EQ(Items(), (std::vector<std::string>{"Neu"}));
  EXPECT_EQ(palette.Count(), 1);
}

TEST_F(ElementPaletteTest, ADropTakesOnlyDataOfALivingPaletteAndAListedRow) {
  palette.AddElement(NewLabel(), "Eins", 1);
  palette.AddElement(NewLabel(), "Zwei", 1);
  // The list view's own drag carries the dragged row.
  const QModelIndex second = palette.ListView()->model()->index(1, 0);
  // Asks the view's model, as a real drag does, so the list view's own mimeData override is
  // covered and not just the palette's MimeData.
  std::unique_ptr<QMimeData> dragged(palette.ListView()->model()->mimeData({second}));
  ASSERT_NE(dragged, nullptr);
  EXPECT_EQ(TQelElementPalette::PrototypeOf(dragged.get()), palette.Prototype(1));

  auto foreign = std::make_unique<QMimeData>();
  foreign->setText(QStringLiteral("Eins"));
  auto forged = std::make_unique<QMimeData>();
  // Well formed, but the address 0x1234 belongs to no living palette, so the lookup itself has to
  // refuse it.
  forged->setData(QString::fromLatin1(TQelElementPalette::kMimeType), "1234:0");
  auto garbled = std::make_unique<QMimeData>();
  garbled->setData(QString::fromLatin1(TQelElementPalette::kMimeType), "zz");
  // The palette holds rows 0 and 1, so row 2 is the first one past the end.
  std::unique_ptr<QMimeData> beyond(palette.MimeData(2));
  for (const QMimeData* data :
       {foreign.get(), forged.get(), garbled.get(), beyond.get(), static_cast<QMimeData*>(nullptr)})
    EXPECT_EQ(TQelElementPalette::PrototypeOf(data), nullptr);

  // The same row after the palette was cleared, and a palette gone.
  std::unique_ptr<QMimeData> first(palette.MimeData(0));
  // The palette is still alive after this, so the refusal must come from the row check: row 0
  // against a count of 0.
  palette.Clear();
  EXPECT_EQ(TQelElementPalette::PrototypeOf(first.get()), nullptr);
  auto other = std::make_unique<TQelElementPalette>();
  other->AddElement(QelCreateControlOfClass("TQelLabel", other->PrototypeParent()), "Weg", 1);
  std::unique_ptr<QMimeData> gone(other->MimeData(0));
  // Proves that the data resolves while its palette lives, so the null after the reset can only be
  // due to the palette's end.
  EXPECT_NE(TQelElementPalette::PrototypeOf(gone.get()), nullptr);
  other.reset();
  EXPECT_EQ(TQelElementPalette::PrototypeOf(gone.get()), nullptr);
}

TEST_F(ElementPaletteTest, TheStandardPaletteListsItsTwentyPrototypesInOrder) {
  // The fill passes only image indexes, so without these images the icon checks below would fail.
  palette.SetImages(QelStandardElementImages());
  QelFillStandardElementPalette(palette);
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"Rahmen", "TQelLabeledBevel"},
      {"Beschriftung", "TQelLabel"},
      {"Tabelle", "TQelDataGrid"},
      {"Schalter", "TQelButton"},
      {"Linie", "TQelLine"},
      {"Formel", "TQelFormulaLabel"},
      {"Referenz", "TQelReferenceLabel"},
      {"Register", "TQelPageControl"},
      {"Zeitgeber", "TQelTimer"},
      {"Eingabefeld", "TQelDBEdit"},
      {"Blob", "TQelImage"},
      {"Kontrollkästchen", "TQelDBCheckBox"},
      {"Optionsfeld", "TQelDBRadioGroup"},
      {"Kombinationsfeld", "TQelDBComboBox"},
      {"Memo", "TQelDBMemo"},
      {"Kalender", "TQelDBDateTimePicker"},
      {"Nachschlagefeld", "TQelDBLookupTableEdit"},
      {"Relationsfeld", "TQelDBRelationEdit"},
      {"Memo Editor", "TQelDBMemoButton"},
      {"Blob Editor", "TQelDBImageButton"},
  };
  // Stops the test on a mismatch, because the loop uses the palette's rows to index the expected
  // list.
  ASSERT_EQ(palette.Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < palette.Count(); ++i) {
    const QString caption = QString::fromUtf8(expected[i].first);
    // Compared as Unicode text, so the umlaut in "Kontrollkästchen" also checks the way through
    // the 8-bit names and back.
    EXPECT_EQ(palette.ListView()->item(i)->text(), caption) << i;
    EXPECT_STREQ(palette.Prototype(i)->metaObject()->className(), expected[i].second) << i;
    EXPECT_NE(QelMaskControlOf(palette.Prototype(i)), nullptr) << i;
    const QIcon icon = palette.ListView()->item(i)->icon();
    ASSERT_FALSE(icon.isNull()) << i;
    // QIcon does not scale a pixmap up, so an image drawn smaller than 25 by 25 would be noticed
    // here.
    EXPECT_EQ(icon.pixmap(25, 25).size(), QSize(25, 25)) << i;
  }
  // Filling again starts from an empty palette.
  QelFillStandardElementPalette(palette);
  // Without the Clear at the start of the fill the count would be 40.
  EXPECT_EQ(palette.Count(), 20);
}

TEST_F(ElementPaletteTest, ATablePaletteHasOneBoundPrototypePerFieldAndNoneForNoFields) {
  QelFillTableElementPalette(palette, {{"Nr", dtInteger}, {"Name", dtString}, {"Geboren", dtDate}});
  EXPECT_EQ(Items(), (std::vector<std::string>{"Nr", "Name", "Geboren"}));
  for (int i = 0; i < palette.Count(); ++i) {
    std::string field;
    // Asks the control for its field, which shows that the name set on the element reached the
    // control made from it.
    QelMaskControlOf(palette.Prototype(i))->GetDataField(field);
    EXPECT_EQ(field, palette.Name(i));
  }
  EXPECT_STREQ(palette.Prototype(1)->metaObject()->className(), "TQelDBEdit");
  EXPECT_STREQ(palette.Prototype(2)->metaObject()->className(), "TQelDBDateTimePicker");
  // An empty field list still clears the palette, so the three rows from the first fill must be
  // gone from the lists and the view.
  QelFillTableElementPalette(palette, {});
  EXPECT_EQ(palette.Count(), 0);
  EXPECT_EQ(palette.ListView()->count(), 0);
}

}  // namespace
