// The scripted designer session (testsupport/DesignerSession.h) in a
// designer of its own and in the design environment's frame on the demo
// application.  The saved form is compared byte for byte with the form the
// independent writer (app/forms/model/testdata/make_form_fixtures.py)
// makes from the controls the session should leave, and the designer's
// controls with that writer's view of them (the view a running program is
// checked against too).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/designers/form/QelElementPalette.h"
#include "app/designers/form/QelFormEditorForm.h"
#include "app/designers/form/testsupport/DesignerSession.h"
#include "app/designers/form/testsupport/FormEditorFixture.h"
#include "app/designers/form/testsupport/FormEditorFrameFixture.h"
#include "app/forms/window/testsupport/FormControlsDump.h"
#include "app/shell/QelProjectWindow.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first offset where two byte strings differ, for the failure message.
std::string FirstDifference(const std::string& got, const std::string& want) {
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return "sizes " + std::to_string(got.size()) + " / " + std::to_string(want.size()) + ", first difference at " +
         std::to_string(at);
}

// The session's start in a designer of its own, with the standard palette
// and an inspector.
class FormEditorSessionTest : public FormEditorFixture {
 public:
  void SetUp() override {
    FormEditorFixture::SetUp();
    const std::string file = temp.File("Sitzung.frm");
    std::filesystem::copy_file(FormFixture("designer_session_start.frm"), file);
    OpenEditorOn(file);
    if (HasFatalFailure()) return;
    palette.SetImages(QelStandardElementImages());
    QelFillStandardElementPalette(palette);
    inspector = std::make_unique<TQelPropertyGrid>();
    inspector->show();
    editor->SetInspector(inspector.get());
  }
  void TearDown() override {
    editor.reset();
    inspector.reset();
    FormEditorFixture::TearDown();
  }

  TQelElementPalette palette;
  std::unique_ptr<TQelPropertyGrid> inspector;
};

TEST_F(FormEditorSessionTest, AScriptedSessionSavesTheBytesTheIndependentWriterMakes) {
  DesignerSession(*editor, palette, *inspector).Run();
  if (HasFatalFailure()) return;
  editor->Save();
  EXPECT_FALSE(editor->IsModified());
  const std::string saved = ReadBytes(fileName);
  const std::string written = ReadBytes(FormFixture("designer_session.frm"));
  EXPECT_TRUE(saved == written) << FirstDifference(saved, written);
  EXPECT_EQ(DumpFormControls(Window()), ReadBytes(FormFixture("designer_session.txt")));
}

// The demo application as the design environment opens it, its table
// Kunden given the session's start as a form of its own: the session runs
// in the frame's designer with the frame's palette and object inspector,
// the save goes through the designer's command, and the form then opens
// in a data window as designed.
class FormEditorDemoSessionTest : public FormEditorFrameFixture {};

TEST_F(FormEditorDemoSessionTest, TheSessionOnTheDemoSavesTheWritersBytesAndRunsAsDesigned) {
  ScopedMessageAnswers answers;
  TQelProjectFamily& kunden = Family("Kunden");
  auto form = std::make_unique<TQelProjectForm>(&kunden);
  form->Name = "Sitzung";
  form->FileName = demo.File("Sitzung.frm");
  std::filesystem::copy_file(FormFixture("designer_session_start.frm"), form->FileName);
  const std::string file = form->FileName;
  kunden.AddElement(std::move(form));
  frame->ProjectWindow()->SetProject(frame->Project());

  auto* editor = dynamic_cast<TQelFormEditorForm*>(frame->OpenElementWindow("Kunden.Sitzung", 4, 1));
  ASSERT_NE(editor, nullptr);
  frame->ChildWindowActivate(editor);
  auto* palette = frame->ElementPalette()->findChild<TQelElementPalette*>();
  ASSERT_NE(palette, nullptr);
  TQelPropertyGrid* inspector = frame->ProjectWindow()->Inspector();
  ASSERT_NE(inspector, nullptr);
  DesignerSession(*editor, *palette, *inspector).Run();
  if (HasFatalFailure()) return;
  editor->Save();
  EXPECT_FALSE(editor->IsModified());
  const std::string saved = ReadBytes(file);
  const std::string written = ReadBytes(FormFixture("designer_session.frm"));
  EXPECT_TRUE(saved == written) << FirstDifference(saved, written);
  const std::string view = ReadBytes(FormFixture("designer_session.txt"));
  EXPECT_EQ(DumpFormControls(*editor->DataWindow()), view);

  // In a shown frame with room for the form.
  frame->resize(1024, 768);
  frame->show();
  auto* data = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Sitzung", 4, 0));
  ASSERT_NE(data, nullptr);
  QCoreApplication::processEvents();
  EXPECT_FALSE(data->Designing());
  EXPECT_EQ(DumpFormControls(*data), view);
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
}

}  // namespace
