// The blob info window and the Qt pictures, headless: the rows after a
// picture file is linked and after a stream is embedded, the stay-on-top
// item, the chained handlers of a data source; the Qt factory's bitmap,
// metafile placeholder, PCX pictures and the placeholder text.
#include "app/ui/VlnBlobInfoForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>

#include <fstream>
#include <string>

#include "app/ui/QelGraphicFactory.h"
#include "components/pictures/PCXBitmap.h"
#include "components/pictures/VlnBlobProvider.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Encodes a plain picture in memory, so that the tests need no picture file of their own. A BMP
// keeps its colours exactly, which lets them compare pixels.
std::string BmpBytes(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bytes.toStdString();
}

// The stream is emptied first, so a shorter content leaves no tail of the one before, and set back
// to the start, where the provider is to begin reading.
void Fill(ThvMemoryStream& stream, const std::string& bytes) {
  stream.SetSize(0);
  stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
}

// Joins both columns, so one comparison covers the row's label and its value, as in "Typ=Windows
// Bitmap".
std::string Row(TVlnBlobInfoForm& form, int row) {
  QTreeWidgetItem* item = form.List()->topLevelItem(row);
  return (item->text(0) + "=" + item->text(1)).toStdString();
}

class BlobInfoFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QelInstallGraphicFactory();
    VlnRegisterStartupImageFormats();
  }
  // The factory is global, so it is taken out again and does not reach the tests that run later.
  void TearDown() override { VlnSetGraphicFactory(nullptr); }
};

TEST_F(BlobInfoFormTest, RowsShowKindOriginAndSize) {
  TempDir temp;
  const std::string bmp = BmpBytes(3, 2, Qt::red);
  const std::string file = temp.File("bild.bmp");
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before the provider loads it.
  std::ofstream(file, std::ios::binary) << bmp;
  TVlnPicture picture;
  TVlnBlobProvider provider;
  provider.SetFieldName("Bild");
  provider.SetPicture(&picture);
  TVlnBlobInfoForm form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Blob Info");
  ASSERT_EQ(form.List()->columnCount(), 2);
  EXPECT_EQ(form.List()->headerItem()->text(0).toStdString(), "Eigenschaft");
  EXPECT_EQ(form.List()->headerItem()->text(1).toStdString(), "Wert");
  EXPECT_EQ(form.List()->columnWidth(0), 100);
  EXPECT_EQ(form.List()->columnWidth(1), 150);
  form.SetProvider(&provider);
  EXPECT_EQ(form.windowTitle().toStdString(), "Bild");
  // The provider has a picture object but nothing loaded yet, so every value is still blank.
  EXPECT_EQ(Row(form, 0), "Typ=");
  EXPECT_EQ(Row(form, 1), "Quelle=");
  EXPECT_EQ(Row(form, 2), "Größe=");

  provider.LoadFromFile(file);
  // No data source is bound here, so the window learns of the new content only by being asked to
  // refresh.
  form.RefreshRows();
  EXPECT_EQ(Row(form, 0), "Typ=Windows Bitmap");
  EXPECT_EQ(Row(form, 1), "Quelle=" + file);
  // The size is that of the encoded file, not of the 3 x 2 pixels.
  EXPECT_EQ(Row(form, 2), "Größe=" + std::to_string(bmp.size()) + " Byte");
  auto* shown = dynamic_cast<TQelGraphic*>(picture.Graphic());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Image().size(), QSize(3, 2));
  EXPECT_EQ(shown->Image().pixelColor(0, 0), QColor(Qt::red));

  ThvMemoryStream stream;
  Fill(stream, bmp);
  // The same bytes from a stream have no file to name, so the origin changes from the path to the
  // fixed word.
  provider.LoadFromStream(stream);
  form.RefreshRows();
  EXPECT_EQ(Row(form, 1), "Quelle=Eingebettet");
}

// Follows the flag and the check mark through two clicks: on top and unchecked at first, then on
// top and checked, then neither.
TEST_F(BlobInfoFormTest, StayOnTopItemTogglesTheStyle) {
  TVlnBlobInfoForm form;
  EXPECT_TRUE(form.StaysOnTop());
  ASSERT_EQ(form.PopupMenu()->actions().size(), 1);
  EXPECT_EQ(form.StayOnTopAction()->text().toStdString(), "Immer im &Vordergrund");
  EXPECT_FALSE(form.StayOnTopAction()->isChecked());
  // trigger() flips the check before the handler reads it, just as a click in the menu does.
  form.StayOnTopAction()->trigger();
  EXPECT_TRUE(form.StaysOnTop());
  EXPECT_TRUE(form.StayOnTopAction()->isChecked());
  form.StayOnTopAction()->trigger();
  EXPECT_FALSE(form.StaysOnTop());
  EXPECT_FALSE(form.StayOnTopAction()->isChecked());
}

TEST_F(BlobInfoFormTest, DataSourceHandlersAreChainedAndGivenBack) {
  TDataSource source;
  int changes = 0, updates = 0;
  source.OnDataChange = [&](TDataSource&, TField*) { ++changes; };
  source.OnUpdateData = [&](TDataSource&) { ++updates; };
  TVlnBlobProvider provider;
  TVlnPicture picture;
  provider.SetPicture(&picture);
  {
    // The inner scope ends the window's life before that of the source, as the binding demands.
    TVlnBlobInfoForm form;
    form.SetProvider(&provider);
    form.SetDataSource(&source);
    ThvMemoryStream stream;
    // The length is given because the text contains zero bytes: 4 + 4 + 4 = 12. Without it the
    // string would end after "RIFF".
    Fill(stream, std::string("RIFF\0\0\0\0WAVE", 12));
    provider.LoadFromStream(stream);
    // Fired by hand, the event passes through the window's handler. The new row texts prove that
    // it refreshed, and the count of 1 that it called the kept handler once.
    source.OnDataChange(source, nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Row(form, 0), "Typ=Windows Wave");
    EXPECT_EQ(Row(form, 1), "Quelle=Eingebettet");
    source.OnUpdateData(source);
    EXPECT_EQ(updates, 1);
  }
  // The window is gone now, so each counter can reach 2 only if the source has its own handlers
  // back.
  source.OnDataChange(source, nullptr);
  source.OnUpdateData(source);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(updates, 2);
}

TEST_F(BlobInfoFormTest, QtPicturesMetafilesPcxAndPlaceholders) {
  TVlnBlobProvider provider;
  TVlnPicture picture;
  provider.SetPicture(&picture);
  ThvMemoryStream stream;
  // A metafile is kept and shown as a placeholder.
  const std::string metafile = std::string("\xD7\xCD\xC6\x9A", 4) + "metafile bytes";
  Fill(stream, metafile);
  provider.DetectFormat(stream);
  EXPECT_EQ(provider.FormatCode(), 4);
  auto* shown = dynamic_cast<TQelGraphic*>(picture.Graphic());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Image().size(), QSize(120, 50));
  ThvMemoryStream saved;
  shown->SaveToStream(saved);
  // The placeholder is only what is shown; saving must give back the original bytes unchanged.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.Memory()), static_cast<size_t>(saved.GetSize())), metafile);
  // Unknown content: the white placeholder with black text in it.
  Fill(stream, "????");
  provider.DetectFormat(stream);
  // Fetched anew, because detecting another format may have replaced the graphic that the old
  // pointer meant.
  shown = dynamic_cast<TQelGraphic*>(picture.Graphic());
  ASSERT_NE(shown, nullptr);
  const QImage image = shown->Image();
  EXPECT_EQ(image.size(), QSize(120, 50));
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
  // The last pixel of a 120 x 50 picture, the corner opposite the one checked above.
  EXPECT_EQ(image.pixelColor(119, 49), QColor(Qt::white));
  // Looks for one dark pixel at least 5 pixels in from each edge, which proves that text was drawn
  // without depending on its font.
  bool dark = false;
  for (int y = 5; y < 45 && !dark; ++y)
    for (int x = 5; x < 115 && !dark; ++x) dark = image.pixelColor(x, y).lightness() < 128;
  EXPECT_TRUE(dark);
  // A 256-colour PCX of 2 x 1 pixels through the bitmap reader.
  std::string pcx(128, '\0');
  pcx[0] = 10;
  pcx[3] = 8;
  // The right edge is inclusive, so 0 to 1 makes two columns; the bottom edge stays 0, which makes
  // one row.
  pcx[8] = 1;
  pcx[65] = 1;
  pcx[66] = 2;
  // The two pixel bytes are palette indexes 0 and 1. After the marker byte come 6 + 762 = 768
  // palette bytes, three for each of 256 colours, and the first two entries are red and blue.
  pcx += std::string("\x00\x01", 2) + '\x0C' + std::string("\xFF\x00\x00\x00\x00\xFF", 6) + std::string(762, '\0');
  Fill(stream, pcx);
  provider.DetectFormat(stream);
  EXPECT_EQ(provider.FormatCode(), 2);
  auto* pcxPicture = dynamic_cast<TPCXBitmap*>(picture.Graphic());
  ASSERT_NE(pcxPicture, nullptr);
  // The PCX picture holds a bitmap made by the installed factory, hence the second cast.
  auto* bitmap = dynamic_cast<TQelGraphic*>(pcxPicture->Bitmap());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Image().pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(bitmap->Image().pixelColor(1, 0), QColor(0, 0, 255));
}

}  // namespace
