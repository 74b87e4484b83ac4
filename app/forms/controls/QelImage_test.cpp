// The image control: the contracts' conformance; element round trips of
// the picture field and the logo; the DataField/FileName exclusion; per
// content kind over a real table (netpbm-made BMP, GIF, JPEG and PCX, a
// wave sound, a metafile, unknown bytes, fewer than four bytes) what shows,
// which commands are offered, the save dialog's filter and extension and
// the saved file equal to the stored bytes; copy and paste on the
// clipboard; embedding and linking; the load command's file rules; a
// damaged picture; the sound handed to the player; the language member
// FileName; the inspector; and the picture fuzz corpus through Qt's readers.
#include "app/forms/controls/QelImage.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMimeData>
#include <QRadioButton>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/forms/controls/QelPictureOptionDialog.h"
#include "app/forms/controls/testsupport/QelControlConformance.h"
#include "app/forms/controls/testsupport/QelPropertyProbe.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/ui/QelGraphicFactory.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/pictures/testsupport/PictureFuzz.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scanner/UserStackBuilder.h"

// The image class stands in the factory for the length of the test program
// only: other units of this executable expect a placeholder for it.
class ScopedImageClass {
 public:
  // Ties the registration to the object's lifetime: in with the constructor, out with the
  // destructor.
  ScopedImageClass() { QelRegisterImageClass(); }
  ~ScopedImageClass() { QelUnregisterControlClass("TQelImage"); }
};

template <>
struct QelConformanceTraits<TQelImage> {
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) {
    // Made at the first call and kept until the program ends, so repeated calls register the class
    // once.
    static ScopedImageClass registered;
    QelInstallGraphicFactory();
    return new TQelImage({owner, parent, nullptr, false});
  }
  static constexpr bool kWindowed = true;
};
INSTANTIATE_TYPED_TEST_SUITE_P(Images, QelControlConformance, ::testing::Types<TQelImage>);

namespace {

using Bytes = std::string;
using VlnDataSet::TVlnTable;

// Binary, so no byte is translated. A file that can't be opened gives an empty string, which the
// comparisons then report.
Bytes ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the file is complete when the
// next line reads it or starts a tool on it.
void WriteAll(const std::string& name, const Bytes& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

// A small picture with few colours (GIF and PCX keep them exactly) and
// smooth steps (JPEG stays close).
struct Pixels {
  int width = 7, height = 5;
  // Stays within a byte for the 7 by 5 picture: at (6, 4) it gives 184, 180, 140. The 35 pixels
  // all differ, which shows swapped rows or columns and still fits a 256 colour palette.
  QRgb At(int x, int y) const { return qRgb(40 + 24 * x, 60 + 30 * y, 200 - 10 * x); }
  // Binary PPM: the header "P6 7 5 255" with its line end takes 11 bytes, then three bytes for
  // each of the 35 pixels, 116 in all.
  Bytes Ppm() const {
    Bytes ppm = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Red, green, blue from left to right and top to bottom is the order the format
        // prescribes.
        const QRgb c = At(x, y);
        ppm += static_cast<char>(qRed(c));
        ppm += static_cast<char>(qGreen(c));
        ppm += static_cast<char>(qBlue(c));
      }
    return ppm;
  }
};

// The netpbm tool's output for the picture.
Bytes Netpbm(const char* tool, const TempDir& dir) {
  // The input is rewritten on each call, but each tool has an output file of its own, so results
  // of several tools can lie in one folder.
  const std::string in = dir.File("in.ppm"), out = dir.File(std::string("out.") + tool);
  WriteAll(in, Pixels().Ppm());
  const std::string command = std::string(tool) + " " + in + " > " + out + " 2>/dev/null";
  // A missing or failing tool is reported with its command and the test goes on with whatever was
  // written, often nothing.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadAll(out);
}

// A PCM wave of 8-bit mono samples; declared data size as given.
Bytes Wave(const Bytes& samples, uint32_t declared) {
  // Least significant byte first, as RIFF wants it: 36 becomes the bytes 24 00 00 00 in hex.
  auto u32 = [](uint32_t v) { return Bytes{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  // A 44 byte header and the samples. The RIFF size counts the real samples, while the data chunk
  // states the declared size, so the two can disagree: Wave("so", 6) promises six bytes and holds
  // two. The explicit lengths are needed because the literals contain zero bytes. At one byte a
  // sample, 8000 is both the sample rate and the byte rate.
  return "RIFF" + u32(36 + static_cast<uint32_t>(samples.size())) + "WAVEfmt " + u32(16) +
         Bytes("\x01\x00\x01\x00", 4) + u32(8000) + u32(8000) + Bytes("\x01\x00\x08\x00", 4) + "data" + u32(declared) +
         samples;
}

// 22 bytes, enough to be taken for a metafile; the tests expect a placeholder for it and not a
// drawing.
const Bytes kMetafile = Bytes("\xD7\xCD\xC6\x9A", 4) + Bytes(18, '\x01');
// Long enough to be examined but of no known kind, unlike kShort, so it gets a placeholder and can
// be saved.
const Bytes kUnknown = "keine Bilddaten hier";
// Starts like a bitmap, but with three bytes is too short to be judged. The length is given
// because the literal's last byte is a zero.
const Bytes kShort = Bytes("BM\x00", 3);

// The image fixture: a table "Bilder" (Nr, Bild) with one record per
// content and a picture field on a test host.
class ImageTableTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    QelInstallGraphicFactory();
    VlnRegisterStartupImageFormats();
    // The clipboard outlives a single test, so what an earlier one copied must go.
    QApplication::clipboard()->clear();
    // A damaged record appended shows its box; the tests that look for it
    // ask with answerers of their own.
    quiet = std::make_unique<ScopedMessageAnswers>();
    table = std::make_unique<TVlnTable>();
    table->SetDatabaseName("Db");
    table->SetTableName("Bilder");
    table->SetTableLevel(5);
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->FieldDefsVln().Add("Bild", dtBlob, false, 0);
    table->CreateTable();
    table->Open();
    // The source is set before the control is made and the field is bound last, so the image can
    // follow the table from the first record on.
    host.Source.SetDataSet(table.get());
    host.resize(300, 200);
    image = new TQelImage({&host, &host, &host.Source, false});
    image->SetQelName("Foto");
    image->setGeometry(10, 10, 120, 90);
    image->SetAllowExport(true);
    image->SetDataField("Bild");
  }
  // The image goes first, while its source and table still exist; then the source drops the table
  // before that is freed. The quiet answerer stays until the table is gone.
  void TearDown() override {
    delete image;
    host.Source.SetDataSet(nullptr);
    table.reset();
    quiet.reset();
    EngineDataSetTest::TearDown();
  }
  // Empty content opens no blob stream, so the field stays unwritten.
  void AddRecord(int nr, const Bytes& content) {
    table->Append();
    table->FieldByName("Nr")->SetAsInteger(nr);
    if (!content.empty()) {
      // The inner block frees the stream before Post, so the content is complete when the record
      // is stored.
      std::unique_ptr<ThvStream> blob(table->CreateBlobStream(*table->FieldByName("Bild"), bmWrite));
      blob->WriteBuffer(content.data(), static_cast<int32_t>(content.size()));
    }
    table->Post();
  }
  // Reads the blob of the current record from the table and not from the control, so it shows what
  // was really stored.
  Bytes Stored() {
    std::unique_ptr<ThvStream> blob(table->CreateBlobStream(*table->FieldByName("Bild"), bmRead));
    Bytes bytes(static_cast<size_t>(blob->GetSize()), '\0');
    if (!bytes.empty()) blob->ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
  }
  bool Offered(TQelImageCommand command) {
    // The enabled state is worked out by UpdateCommands, so without this call the action would
    // show the state of an earlier record.
    image->UpdateCommands();
    return image->CommandAction(command)->isEnabled();
  }

  std::unique_ptr<ScopedMessageAnswers> quiet;
  std::unique_ptr<TVlnTable> table;
  TQelTestFormHost host;
  TQelImage* image = nullptr;
  TempDir files;
};

struct ContentCase {
  const char* name;
  Bytes content;
  // The format code expected from the provider: 3 stands for a wave here, 0 for content that isn't
  // recognised.
  uint8_t code;
  bool picture;  // a picture is shown (a placeholder counts)
  bool placeholder;
  // The first filter of the save dialog; when empty, neither the filter nor the proposed name is
  // checked.
  const char* filter;
  const char* extension;
};

// Each row is one record of the table test, and the row's place in the list decides the record
// number.
std::vector<ContentCase> Contents(const TempDir& dir) {
  return {
      {"BMP", Netpbm("ppmtobmp", dir), 1, true, false, "Bitmap (*.bmp)", "bmp"},
      {"GIF", Netpbm("pamtogif", dir), 5, true, false, "GIF (*.gif)", "gif"},
      {"JPEG", Netpbm("pnmtojpeg", dir), 6, true, false, "JPEG (*.jpg)", "jpg"},
      {"PCX", Netpbm("ppmtopcx", dir), 2, true, false, "Paintbrush (*.pcx)", "pcx"},
      {"WAV", Wave("abcdef", 6), 3, true, true, "Wave (*.wav)", "wav"},
      {"WMF", kMetafile, 4, true, true, "Metafiles (*.wmf)", "wmf"},
      {"unknown", kUnknown, 0, true, true, "", ""},
      {"short", kShort, 0, false, false, "", ""},
  };
}

TEST_F(ImageTableTest, EachContentShowsSavesAndOffersItsCommands) {
  const std::vector<ContentCase> cases = Contents(files);
  // Records are numbered from 1 in the order of the cases. The Next at the end of the loop below
  // keeps record and case in step.
  for (size_t i = 0; i < cases.size(); ++i) AddRecord(static_cast<int>(i + 1), cases[i].content);
  table->First();
  for (const ContentCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(image->Provider().FormatCode(), c.code);
    EXPECT_EQ(image->HasPicture(), c.picture);
    if (c.picture) {
      // Placeholders have the fixed size 120 by 50; real pictures show the 7 by 5 pixels of the
      // sample.
      EXPECT_EQ(image->ShownImage().size(), c.placeholder ? QSize(120, 50) : QSize(7, 5));
    }
    EXPECT_EQ(Offered(TQelImageCommand::Copy), c.picture);
    EXPECT_EQ(Offered(TQelImageCommand::Save), c.picture);
    // Play is offered for unknown content as well, but not for the short one, which has code 0 and
    // no picture.
    EXPECT_EQ(Offered(TQelImageCommand::Play), c.code == 3 || (c.code == 0 && c.picture));
    EXPECT_TRUE(Offered(TQelImageCommand::Info));

    // The dialog adds the default extension to a name without one.
    const std::string target = files.File(std::string("gespeichert_") + c.name),
                      written = target + (*c.extension ? std::string(".") + c.extension : std::string());
    QStringList filters;
    QString suffix, proposed;
    int asked = 0;
    {
      // Runs while the save dialog waits: it records what the dialog proposes, then picks the
      // target. A failed ASSERT leaves only this lambda, so the count is checked afterwards.
      ScopedDialogAnswerer dialogs([&](QDialog& dialog) {
        auto* save = qobject_cast<QFileDialog*>(&dialog);
        ASSERT_NE(save, nullptr);
        ++asked;
        filters = save->nameFilters();
        suffix = save->defaultSuffix();
        proposed = save->selectedFiles().value(0);
        save->selectFile(QString::fromStdString(target));
        // Called through QDialog because done is protected in QFileDialog. It also skips the
        // checks the file dialog makes when accepted by its button.
        static_cast<QDialog*>(save)->done(QDialog::Accepted);
      });
      ScopedMessageAnswers answers;
      image->RunCommand(TQelImageCommand::Save);
      EXPECT_TRUE(answers.Asked().empty());
    }
    // RunCommand doesn't look at the enabled state: the dialog comes up for the short content too,
    // though Save isn't offered there.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(suffix.toStdString(), c.extension);
    if (*c.filter) {
      ASSERT_FALSE(filters.isEmpty());
      EXPECT_EQ(filters.front().toStdString(), c.filter);
      EXPECT_TRUE(proposed.endsWith(QString::fromStdString(std::string("Bild.") + c.extension)))
          << proposed.toStdString();
    }
    // The dialog was confirmed, yet content below four bytes writes no file and shows no message.
    if (std::string(c.name) == "short") {
      EXPECT_FALSE(std::filesystem::exists(written));
    } else {
      // Saving passes the stored bytes on unchanged; a picture encoded anew would differ here.
      EXPECT_EQ(ReadAll(written), c.content);
    }
    table->Next();
  }
}

// Loads each tool's output directly, without a record, and compares it with the source pixels.
// BMP, GIF and PCX must match exactly; JPEG loses detail and may differ by up to 32 in a channel.
TEST_F(ImageTableTest, NetpbmPicturesShowNetpbmsPixels) {
  struct Row {
    const char* tool;
    int tolerance;
  } rows[] = {{"ppmtobmp", 0}, {"pamtogif", 0}, {"ppmtopcx", 0}, {"pnmtojpeg", 32}};
  const Pixels pixels;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tool);
    ASSERT_TRUE(image->LoadPictureBytes(Netpbm(r.tool, files)));
    const QImage shown = image->ShownImage();
    // Ends the test on a wrong size, so that the loop below doesn't ask for pixels outside the
    // picture.
    ASSERT_EQ(shown.size(), QSize(pixels.width, pixels.height));
    int worst = 0;
    for (int y = 0; y < pixels.height; ++y)
      for (int x = 0; x < pixels.width; ++x) {
        const QRgb a = shown.pixel(x, y), b = pixels.At(x, y);
        // Keeps the largest difference of any channel so far; one bad pixel is enough to fail the
        // row.
        worst = std::max(
            {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      }
    EXPECT_LE(worst, r.tolerance);
  }
}

// Sounds and metafiles must go over the clipboard byte for byte; a picture travels as an image and
// is stored as a bitmap.
TEST_F(ImageTableTest, CopyAndPasteKeepEachKindsBytes) {
  const Bytes bmp = Netpbm("ppmtobmp", files), gif = Netpbm("pamtogif", files), wave = Wave("xyz", 3);
  AddRecord(1, gif);
  AddRecord(2, wave);
  AddRecord(3, kMetafile);
  // The empty fourth record is the target of every paste, so a later paste also has to replace
  // what the one before left.
  AddRecord(4, Bytes());
  struct Row {
    int source;
    const char* mime;
    Bytes stored;  // what the pasted record stores
  } rows[] = {{2, "audio/wav", wave}, {3, "image/wmf", kMetafile}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mime);
    table->First();
    // Moves relative to the first record: source 3 means two steps on.
    table->MoveBy(r.source - 1);
    image->RunCommand(TQelImageCommand::Copy);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(r.mime).toStdString(), r.stored);
    table->Last();
    image->RunCommand(TQelImageCommand::Paste);
    // Paste changes the record in the edit buffer; Stored is read after it has been posted.
    table->Post();
    EXPECT_EQ(Stored(), r.stored);
  }
  // A picture goes as an image and comes back as a bitmap of its pixels.
  table->First();
  // Taken before the paste, since the control shows another record after Last.
  const QImage gifImage = image->ShownImage();
  image->RunCommand(TQelImageCommand::Copy);
  ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasImage());
  table->Last();
  image->RunCommand(TQelImageCommand::Paste);
  table->Post();
  const Bytes pasted = Stored();
  EXPECT_EQ(pasted.substr(0, 2), "BM");
  EXPECT_EQ(image->Provider().FormatCode(), 1);
  // The two pictures may have different pixel formats, a palette for one and plain colours for the
  // other, so both are converted before they are compared.
  EXPECT_EQ(image->ShownImage().convertToFormat(QImage::Format_RGB32), gifImage.convertToFormat(QImage::Format_RGB32));
  // Cut: copied, then the record's picture deleted.
  image->RunCommand(TQelImageCommand::Cut);
  table->Post();
  EXPECT_EQ(Stored(), Bytes());
  EXPECT_FALSE(image->HasPicture());
  (void)bmp;
}

// All rows work on the same record, so their order counts: the two refused or cancelled rows
// expect the wave left by the first.
TEST_F(ImageTableTest, TheLoadCommandEmbedsLinksAndRefusesUnknownFiles) {
  AddRecord(1, Bytes());
  const Bytes wave = Wave("klang", 5);
  // The upper case extension shows that the file rule ignores case.
  const std::string upper = files.File("KLANG.WAV"), abc = files.File("daten.abc"), gif = files.File("bild.gif");
  WriteAll(upper, wave);
  WriteAll(abc, kUnknown);
  WriteAll(gif, Netpbm("pamtogif", files));
  // Linked files must lie in the database's folder tree.
  const std::string inside = DatabasePath(0) + "/logo.gif";
  WriteAll(inside, ReadAll(gif));

  struct Row {
    std::string file;
    bool embed;         // the option chosen
    bool accept;        // the option dialog confirmed
    std::string error;  // the "Fehler" box
    Bytes stored;
    std::string linked;
  } rows[] = {
      {upper, true, true, "", wave, ""},
      // Refused or cancelled: the record keeps what it had.
      {abc, true, true, "Unbekanntes Dateiformat .abc", wave, ""},
      {gif, true, false, "", wave, ""},
      {gif, true, true, "", ReadAll(gif), ""},
      {inside, false, true, "", Bytes(), inside},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    table->First();
    int options = 0;
    // One answerer serves both dialogs: the file dialog comes first, then the option dialog, if
    // the file's kind was accepted.
    ScopedDialogAnswerer dialogs([&](QDialog& dialog) {
      if (auto* open = qobject_cast<QFileDialog*>(&dialog)) {
        EXPECT_EQ(open->nameFilters().value(0).toStdString(),
                  "(*.gif;*.jpg;*.jpeg;*.bmp;*.wmf;*.wav) (*.gif *.jpg *.jpeg *.bmp *.wmf *.wav)");
        open->selectFile(QString::fromStdString(r.file));
        static_cast<QDialog*>(open)->done(QDialog::Accepted);
      } else if (auto* option = qobject_cast<TQelPictureOptionDialog*>(&dialog)) {
        ++options;
        // Each load begins with embedding chosen, before this row makes its own choice.
        EXPECT_TRUE(option->GetEmbed());
        option->LinkButton()->setChecked(!r.embed);
        if (r.accept)
          option->accept();
        else
          option->reject();
      }
    });
    ScopedMessageAnswers answers;
    image->RunCommand(TQelImageCommand::Load);
    if (!r.error.empty()) {
      ASSERT_EQ(answers.Asked().size(), 1u);
      EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
      EXPECT_EQ(answers.Asked()[0].text.toStdString(), r.error);
      // An unknown extension is refused before the question of embedding or linking is asked.
      EXPECT_EQ(options, 0);
    } else {
      EXPECT_TRUE(answers.Asked().empty());
      EXPECT_EQ(options, 1);
    }
    // A refused or cancelled load must not have started an edit, and a Post in browse state would
    // have nothing to store.
    if (table->State() != dsBrowse) table->Post();
    if (r.linked.empty()) {
      EXPECT_EQ(Stored(), r.stored);
    } else {
      // Reads the record again, so the link checked is the one the engine stored and not the one
      // the control was just given.
      table->Refresh();
      image->Provider().ReadField();
      // The engine keeps the link relative to the database's folder.
      EXPECT_EQ(image->Provider().LinkFile(), "logo.gif");
      EXPECT_TRUE(image->HasPicture());
    }
  }
}

TEST_F(ImageTableTest, ADamagedPictureIsReportedOnceAndTheNextRecordShows) {
  Bytes damaged = Netpbm("ppmtobmp", files);
  // 40 bytes keep the mark that makes it a bitmap but cut off the pixels, so recognition succeeds
  // and reading fails.
  damaged.resize(40);
  AddRecord(1, Netpbm("pamtogif", files));
  AddRecord(2, damaged);
  AddRecord(3, Netpbm("ppmtobmp", files));
  // Set up after the records were added, so a box shown during Append isn't counted here.
  ScopedMessageAnswers answers;
  table->First();
  EXPECT_TRUE(image->HasPicture());
  // Moving to the damaged record brings the one box and leaves the control empty; the step after
  // it must show a picture again.
  table->Next();
  EXPECT_FALSE(image->HasPicture());
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
  // The same record read again: no second box.
  table->Refresh();
  EXPECT_EQ(answers.Asked().size(), 1u);
  table->Next();
  EXPECT_TRUE(image->HasPicture());
  EXPECT_EQ(image->ShownImage().size(), QSize(7, 5));
  EXPECT_EQ(answers.Asked().size(), 1u);
}

// Play runs on all four records, but one call arrives: the cut wave, the unknown bytes and the
// metafile are dropped without a call.
TEST_F(ImageTableTest, OnlyAWholePcmWaveReachesThePlayer) {
  const Bytes good = Wave("sound!", 6);
  const Bytes cut = Wave("so", 6);  // data chunk past the end
  AddRecord(1, good);
  AddRecord(2, cut);
  AddRecord(3, kUnknown);
  AddRecord(4, kMetafile);
  std::vector<std::vector<uint8_t>> played;
  // Catches the bytes on their way to the player, so they can be compared with the stored wave.
  image->OnPlayWave = [&](const std::vector<uint8_t>& wave) { played.push_back(wave); };
  table->First();
  for (int i = 0; i < 4; ++i) {
    image->RunCommand(TQelImageCommand::Play);
    table->Next();
  }
  // Must hold before played[0] is used below.
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(Bytes(played[0].begin(), played[0].end()), good);
}

// Changing commands need an editable source, copying needs a picture and the right to export, and
// cutting needs both. So with export off, Cut and Copy go while Paste stays.
TEST_F(ImageTableTest, CommandsFollowTheSourcesEditingRules) {
  AddRecord(1, Netpbm("ppmtobmp", files));
  table->First();
  struct Row {
    bool autoEdit, inserting, allowExport;
    bool cut, copy, paste;
  } rows[] = {
      {true, false, true, true, true, true},
      {false, false, true, false, true, false},
      {false, true, true, false, false, true},
      {true, false, false, false, false, true},
  };
  for (const Row& r : rows) {
    host.Source.AutoEdit = r.autoEdit;
    image->SetAllowExport(r.allowExport);
    // The new record is already being inserted, so it can be changed even with AutoEdit off. It
    // has no picture, so there is nothing to cut or copy.
    if (r.inserting) table->Append();
    EXPECT_EQ(Offered(TQelImageCommand::Cut), r.cut);
    EXPECT_EQ(Offered(TQelImageCommand::Copy), r.copy);
    EXPECT_EQ(Offered(TQelImageCommand::Paste), r.paste);
    // Delete and Load follow the same rule as Paste; Delete is offered even on the empty new
    // record.
    EXPECT_EQ(Offered(TQelImageCommand::Delete), r.paste);
    EXPECT_EQ(Offered(TQelImageCommand::Load), r.paste);
    // Throws the new record away, so the next row starts from a stored one again.
    if (r.inserting) table->Cancel();
  }
  host.Source.AutoEdit = true;
  image->RunCommand(TQelImageCommand::Stretch);
  EXPECT_TRUE(image->StretchOption());
  EXPECT_TRUE(image->CommandAction(TQelImageCommand::Stretch)->isChecked());
}

// ---- the language member FileName

int16_t WriteFileName(TQelImage& image, const std::string& name) {
  // Builds the call frame by hand: a text reference first, then a number, then the name to set.
  TUserStackBuilder frame;
  frame.NewFrame();
  frame.PushTextRef(0, u"");
  frame.PushInt64(1);
  frame.PushText(hvAnsiToWide(name));
  // Neither 0 nor -37, so the value returned must have been written by the dispatch.
  int16_t status = 1;
  image.ScriptDispatch(235, 16, status, &frame, 1);
  return status;
}

std::string Read(TQelImage& image, int16_t member, int16_t& status) {
  // The same frame as for writing, but without a value; the answer comes back in entry 0, the text
  // reference pushed first.
  TUserStackBuilder frame;
  frame.NewFrame();
  frame.PushTextRef(0, u"");
  frame.PushInt64(1);
  status = 1;
  image.ScriptDispatch(kQelPropertyRead, member, status, &frame, 1);
  return hvWideToUtf8(frame.Entry(0)->Text);
}

TEST_F(ImageTableTest, TheFileNameMemberLoadsOrAnswersMinus37) {
  AddRecord(1, Bytes());
  table->First();
  const std::string bmp = files.File("b.bmp"), missing = files.File("fehlt.bmp");
  WriteAll(bmp, Netpbm("ppmtobmp", files));
  // Bound, with automatic editing: the file's bytes go into the record.
  EXPECT_EQ(WriteFileName(*image, bmp), 0);
  // Loading has opened the record for editing but not stored it; that is left to the Post below.
  EXPECT_EQ(table->State(), dsEdit);
  table->Post();
  EXPECT_EQ(Stored(), ReadAll(bmp));
  EXPECT_TRUE(image->PopupAttached());
  // A missing file: -37, no picture, the message kept for member 0.
  EXPECT_EQ(WriteFileName(*image, missing), -37);
  EXPECT_FALSE(image->HasPicture());
  int16_t status = 1;
  // After a failure member 0 returns the message for the script to show, and reading it counts as
  // a success.
  EXPECT_EQ(Read(*image, 0, status), "Bild " + missing + " kann nicht geladen werden.\r\nDie Datei existiert nicht.");
  EXPECT_EQ(status, 0);
  // Unbound: FileName takes the name.
  TQelImage logo({&host, &host, nullptr, false});
  EXPECT_EQ(WriteFileName(logo, bmp), 0);
  EXPECT_EQ(Read(logo, 16, status), bmp);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(logo.HasPicture());
  const std::string garbage = files.File("x.bmp");
  // Exists and starts like a bitmap, so the failure comes from reading the content. The picture
  // loaded before must be gone too.
  WriteAll(garbage, "BMgarbage");
  EXPECT_EQ(WriteFileName(logo, garbage), -37);
  EXPECT_FALSE(logo.HasPicture());
}

// ---- element round trips

std::unique_ptr<TQelMaskElement> RoundTrip(const TQelMaskElement& element, TQelTestFormHost& host) {
  // Takes the element through a control and then through the stream format, so a value lost in
  // either step shows up in the result.
  TQelImage image({&host, &host, nullptr, false});
  image.ReadProperties(element);
  std::unique_ptr<TQelMaskElement> written;
  image.WriteProperties(written);
  ThvMemoryStream stream;
  QelWriteMaskElement(stream, *written);
  // Writing leaves the position at the end; reading has to start from the beginning.
  stream.SetPosition(0);
  return QelReadMaskElement(stream, kQelMaskVersion, 0);
}

// Old values are brought to current ones on reading: show mode 1 becomes 2, and click kind 0 loses
// its text and is written as kind 1.
TEST(ImageElements, PictureFieldShowModeAndClickKinds) {
  QelInstallGraphicFactory();
  TQelTestFormHost host;
  struct Row {
    int16_t showMode;
    int32_t clickKind;
    const char* clickText;
    int16_t readMode;
    int32_t writtenKind;
    const char* readText;
  } rows[] = {
      {0, 0, "Makro1", 0, 1, ""},
      {1, 1, "Makro1", 2, 1, "Makro1"},
      {2, 2, "https://x.de", 2, 2, "https://x.de"},
      {0, 1, "", 0, 1, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.clickKind);
    TQelPictureField field;
    field.Name = "Foto";
    field.DataField = "Bild";
    field.ShowMode = r.showMode;
    field.ClickAction = {r.clickKind, r.clickText};
    field.AllowExport = 0;
    TQelImage image({&host, &host, nullptr, false});
    image.ReadProperties(field);
    EXPECT_EQ(image.ShowMode(), r.readMode);
    std::string text;
    image.GetOnClickAction(text);
    EXPECT_EQ(text, r.readText);
    EXPECT_FALSE(image.AllowExport());
    std::string shown;
    image.GetPropertyValue("ShowMode", shown);
    EXPECT_EQ(shown, r.readMode == 0 ? "Original" : "SeitenAnpassen");
    std::unique_ptr<TQelMaskElement> written;
    image.WriteProperties(written);
    auto* back = dynamic_cast<TQelPictureField*>(written.get());
    ASSERT_NE(back, nullptr);
    // Subtype 1 marks the picture control; the picture buttons write 2 into the same element.
    EXPECT_EQ(back->Subtype, 1);
    EXPECT_EQ(back->ShowMode, r.readMode);
    EXPECT_EQ(back->ClickAction.Kind, r.writtenKind);
    EXPECT_EQ(back->ClickAction.Text, r.readText);
    EXPECT_EQ(back->Color, kQelNoColor) << "the parent's colour as it loads";
    // The hand cursor appears only if a click action is left after reading, so the first row shows
    // the arrow despite its text.
    EXPECT_EQ(image.cursor().shape(), *r.readText ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
}

// Four logos in turn: an embedded picture, a link to a good file, one to a missing file and one to
// a damaged file. A missing file is tolerated, a damaged one throws.
TEST(ImageElements, LogosEmbeddedLinkedMissingAndUnreadable) {
  QelInstallGraphicFactory();
  VlnRegisterStartupImageFormats();
  TQelTestFormHost host;
  TempDir dir;
  const Bytes bmp = Netpbm("ppmtobmp", dir);
  // Embedded: the picture's bytes come back; the file name is not kept.
  TQelLogoField embedded;
  embedded.Embedded = true;
  // A name beside embedded bytes, to show that it is dropped when the logo is written back.
  embedded.FileName = "alt.bmp";
  embedded.Picture = std::make_unique<TQelPicture>(TQelPicture{"bmp", bmp});
  embedded.Action = {0, "Zeige"};
  embedded.Color = kQelParentColor;
  auto back = RoundTrip(embedded, host);
  auto* logo = dynamic_cast<TQelLogoField*>(back.get());
  ASSERT_NE(logo, nullptr);
  EXPECT_TRUE(logo->Embedded);
  ASSERT_NE(logo->Picture, nullptr);
  EXPECT_EQ(logo->Picture->Image, bmp);
  EXPECT_EQ(logo->FileName, "");
  // Kind 0 with a text loads the text as a procedure.
  EXPECT_EQ(logo->Action.Kind, 1);
  EXPECT_EQ(logo->Action.Text, "Zeige");
  // A picture always stores an explicit colour: the parent's as it loads.
  EXPECT_EQ(logo->Color, kQelNoColor);

  // Linked: the name, no picture in the element.
  TQelLogoField linked;
  linked.FileName = dir.File("logo.bmp");
  linked.Color = 0x00336699;
  // The file must exist before ReadProperties, which loads a linked picture at once.
  WriteAll(linked.FileName, bmp);
  TQelImage shown({&host, &host, nullptr, false});
  shown.ReadProperties(linked);
  EXPECT_TRUE(shown.HasPicture());
  std::string value;
  shown.GetPropertyValue("Picture", value);
  EXPECT_EQ(value, linked.FileName);
  back = RoundTrip(linked, host);
  logo = dynamic_cast<TQelLogoField*>(back.get());
  EXPECT_EQ(logo->FileName, linked.FileName);
  EXPECT_EQ(logo->Picture, nullptr);
  EXPECT_EQ(logo->Color, 0x00336699u);

  // Missing: empty, no error.
  linked.FileName = dir.File("fehlt.bmp");
  TQelImage empty({&host, &host, nullptr, false});
  EXPECT_NO_THROW(empty.ReadProperties(linked));
  EXPECT_FALSE(empty.HasPicture());

  // Unreadable: EQelImage naming the file.
  linked.FileName = dir.File("kaputt.bmp");
  WriteAll(linked.FileName, "BM kaputt");
  TQelImage broken({&host, &host, nullptr, false});
  // Written as try and catch rather than with a macro, because the message is checked as well.
  try {
    broken.ReadProperties(linked);
    FAIL() << "no error";
  } catch (const EQelImage& e) {
    // rfind with position 0 tests for a beginning: the message must open with the file's name, and
    // what follows from the reader is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Bild " + linked.FileName + " kann nicht geladen werden.\r\n", 0), 0u)
        << e.what();
  }
  EXPECT_FALSE(broken.HasPicture());
}

// Setting either property empties the other, and the popup menu and the element class follow:
// bound gives a picture field with a menu, unbound a logo without one.
TEST(ImageElements, DataFieldAndFileNameExcludeEachOther) {
  QelInstallGraphicFactory();
  TQelTestFormHost host;
  TempDir dir;
  TQelImage image({&host, &host, nullptr, false});
  ASSERT_TRUE(image.LoadPictureBytes(Netpbm("ppmtobmp", dir)));
  EXPECT_FALSE(image.PopupAttached());
  image.SetFileName("logo.bmp");
  image.SetDataField("Bild");
  EXPECT_TRUE(image.PopupAttached());
  EXPECT_EQ(image.FileName(), "");
  // Binding also drops the picture loaded by hand, since from now on the record decides what is
  // shown.
  EXPECT_FALSE(image.HasPicture());
  std::unique_ptr<TQelMaskElement> element = image.CreateMaskElement();
  EXPECT_EQ(element->TypeCode, qtPicture);
  image.SetFileName("logo.bmp");
  EXPECT_EQ(image.DataField(), "");
  EXPECT_EQ(image.FileName(), "logo.bmp");
  EXPECT_FALSE(image.PopupAttached());
  EXPECT_EQ(image.CreateMaskElement()->TypeCode, qtLogo);
  image.SetDataField("Bild");
  // An empty field name unbinds the control, so the menu goes again.
  image.SetDataField("");
  EXPECT_FALSE(image.PopupAttached());
  // Visible only while bound.
  EXPECT_FALSE(image.IsPropertyVisible("OnChangeAction"));
  EXPECT_TRUE(image.IsPropertyVisible("FileName"));
  EXPECT_TRUE(image.IsPropertyReadOnly("Embedded"));
  image.SetDataField("Bild");
  EXPECT_TRUE(image.IsPropertyVisible("OnChangeAction"));
  // The inspector's Picture clears the field.
  EXPECT_TRUE(image.SetPropertyValue("Picture", ""));
  EXPECT_EQ(image.DataField(), "");
}

TEST(ImageElements, Inspector) {
  QelInstallGraphicFactory();
  TQelTestFormHost host;
  TQelImage image({&host, &host, nullptr, false});
  image.SetQelName("Logo");
  image.setGeometry(4, 4, 100, 60);
  std::string message;
  // Compares the whole list of properties with a stored text, so an added, lost or renamed
  // property fails here.
  EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(&image), "PropertiesImage", message)) << message;
  EXPECT_TRUE(image.SetPropertyValue("ActionType", "URL"));
  EXPECT_EQ(image.ActionType(), atUrl);
  EXPECT_EQ(image.GetPropertyValues("ShowMode"), (std::vector<std::string>{"Original", "SeitenAnpassen"}));
  // An unknown name isn't refused: the call reports success and the mode is ismStretch.
  EXPECT_TRUE(image.SetPropertyValue("ShowMode", "x"));
  EXPECT_EQ(image.ShowMode(), ismStretch);
}

// The three ways of showing: the picture as it is, fitted keeping its
// proportions, stretched over the control; a sound's placeholder.
TEST(ImageElements, TreeAndPicture) {
  QelInstallGraphicFactory();
  VlnRegisterStartupImageFormats();
  TempDir dir;
  const Bytes bmp = Netpbm("ppmtobmp", dir);
  TQelTestFormHost host;
  host.resize(330, 80);
  struct Row {
    const char* name;
    TQelImageShowMode mode;
    bool stretch;
    Bytes content;
  } rows[] = {{"Original", ismNormal, false, bmp},
              {"Anpassen", ismStretch, false, bmp},
              {"Strecken", ismNormal, true, bmp},
              {"Klang", ismNormal, false, Wave("abc", 3)}};
  int left = 8;
  for (const Row& r : rows) {
    auto* image = new TQelImage({&host, &host, nullptr, false});
    image->SetQelName(r.name);
    // 60 wide for the pictures and 124 for the sound, whose placeholder needs 120. With gaps of 8
    // the left edges are 8, 76, 144 and 212, as the dump below expects.
    image->setGeometry(left, 8, r.content == bmp ? 60 : 124, 54);
    left += image->width() + 8;
    image->SetShowMode(r.mode);
    image->SetStretchOption(r.stretch);
    image->LoadPictureBytes(r.content);
  }
  host.show();
  // Lets the pending show and paint events run before the tree is dumped and the picture is taken.
  QApplication::processEvents();
  EXPECT_EQ(DumpWidgetTree(&host),
            "QWidget TestFormHost \"\" 330x80 visible enabled\n"
            "  TQelImage Original 8,8 60x54 visible enabled\n"
            "  TQelImage Anpassen 76,8 60x54 visible enabled\n"
            "  TQelImage Strecken 144,8 60x54 visible enabled\n"
            "  TQelImage Klang 212,8 124x54 visible enabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&host), "Images"));
  host.hide();
}

// Feeds each stored fuzz input to the readers and names the one that fails.
TEST(ImageElements, PictureFuzzCorpusThroughQtsReaders) {
  QelInstallGraphicFactory();
  int files = 0;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_picture")) {
    ++files;
    EXPECT_TRUE(picture_fuzz::Run(input.bytes.data(), input.bytes.size())) << input.name;
  }
  // Without this an empty or missing corpus would pass, as the loop would check nothing.
  EXPECT_GT(files, 0);
}

}  // namespace
