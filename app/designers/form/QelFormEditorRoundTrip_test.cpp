// Forms through the designer, byte for byte: a form in the designer's
// shape (one page, page controls holding their pages) that the designer
// wrote saves unchanged, also after select all, Ctrl+Right and Ctrl+Left;
// a version-59 corpus form is converted by its first save, and the second
// save equals the first.
#include <gtest/gtest.h>

#include <QTest>

#include <fstream>
#include <functional>
#include <iterator>

#include "app/designers/form/QelFormEditorForm.h"
#include "app/designers/surface/QelDesignSurface.h"
#include "app/designers/surface/testsupport/DesignWindowFixture.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/testsupport/SourceTree.h"

namespace {

std::string ReadBytes(const std::string& file) {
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

class FormEditorRoundTripTest : public DesignWindowTest {
 protected:
  // Opens the file in a designer, runs the step and saves; the saved bytes.
  std::string DesignAndSave(const std::string& file, const std::function<void(TQelFormEditorForm&)>& step) {
    auto editor = std::make_unique<TQelFormEditorForm>();
    editor->FileName = file;
    auto window = NewDesignWindow(file);
    // The class stays registered from the first window on (each save
    // registers it anew).
    if (!classRegistered) classRegistered = window->RegisterFormClass() > 0;
    editor->SetDataWindow(window.release());
    editor->show();
    step(*editor);
    editor->Save();
    return ReadBytes(file);
  }
  bool classRegistered = false;

  // The first page of a corpus form as the form's one page, its page
  // control "Reiter" with the label anchored right and bottom inside.
  std::string DesignerShape(const std::string& corpusName) {
    TQelMask corpus;
    TQelFormFile::Load((SourceRoot() / "app/forms/model/testdata" / corpusName).string(), corpus);
    while (corpus.GetPageCount() > 1) corpus.DeletePage(corpus.GetPageCount() - 1);
    corpus.TablePage = -1;
    return WriteForm(corpus, "Corpus.frm");
  }
};

const std::pair<const char*, std::function<void(TQelFormEditorForm&)>> kSteps[] = {
    {"nothing", [](TQelFormEditorForm&) {}},
    {"select all", [](TQelFormEditorForm& editor) { editor.SelectAll(); }},
    {"Ctrl+Right, Ctrl+Left",
     [](TQelFormEditorForm& editor) {
       editor.SelectAll();
       QTest::keyClick(editor.Designer(), Qt::Key_Right, Qt::ControlModifier);
       QTest::keyClick(editor.Designer(), Qt::Key_Left, Qt::ControlModifier);
     }},
};

TEST_F(FormEditorRoundTripTest, DesignerFormsSaveUnchanged) {
  TQelMask mask;
  mask.CreateStandardFormats();
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 1200;
  page->Height = 1000;
  page->AddElement(DesignLabel("Titel", 100, 100, 350, 150, "Kunde"));
  page->AddElement(DesignEdit("Name", "Name", 500, 100));
  auto pages = DesignPageControl("Register", 100, 500, 1000, 900, {"Eins", "Zwei"});
  for (int i = 0; i < pages->GetPageCount(); ++i) {
    const std::string caption = pages->GetPage(i).Caption;
    pages->GetPage(i).AddElement(DesignLabel("Innen" + caption, 50, 50, 300, 100, caption));
  }
  page->AddElement(std::move(pages));
  mask.AddPage(std::move(page));
  const std::string file = WriteForm(mask, "Design.frm");
  // What the designer writes is the designer's shape.
  const std::string written = DesignAndSave(file, [](TQelFormEditorForm&) {});
  for (const auto& [what, step] : kSteps) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << written;
    const std::string saved = DesignAndSave(file, step);
    EXPECT_TRUE(saved == written) << what << ": " << FirstDifference(saved, written);
  }
}

TEST_F(FormEditorRoundTripTest, CorpusFormsConvertOnTheirFirstSave) {
  // Controls on fields the test table lacks say so; that changes nothing.
  ScopedMessageAnswers answers;
  const std::string file = DesignerShape("form_v59_written.frm");
  const std::string first = DesignAndSave(file, [](TQelFormEditorForm&) {});
  for (const auto& [what, step] : kSteps) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << first;
    const std::string saved = DesignAndSave(file, step);
    EXPECT_TRUE(saved == first) << what << ": " << FirstDifference(saved, first);
  }
}

}  // namespace
