// Forms through the designer, byte for byte: a form in the designer's
// shape (one page, page controls holding their pages) that the designer
// wrote saves unchanged, also after select all, Ctrl+Right and Ctrl+Left;
// a corpus form of any version is converted by its first save, the second
// save equals the first, and an older one then differs from the current
// version's only in the fields its reading fills or converts; a
// version-59 corpus form on a table with its fields saves its own bytes but
// for the values the controls store in their own way.
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/designers/form/QelFormEditorForm.h"
#include "app/designers/surface/QelDesignSurface.h"
#include "app/designers/surface/testsupport/DesignWindowFixture.h"
#include "app/forms/controls/QelControlFactory.h"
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
    auto window = NewWindow();
    window->SetTable(NewTable(designTable));
    window->EditorFlag = 1;
    window->LoadForm(file);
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
  // The table the designed form is on.
  std::string designTable = "Kunden";

  // A table with every field the corpus forms name, of the type each
  // element is made for; the designer then builds each control as a form
  // on its table would.
  void CreateCorpusTable() {
    auto korpus = NewTable("Korpus");
    auto& defs = korpus->FieldDefsVln();
    defs.Add("BETRAG", dtFloat, false, 0);
    defs.Add("DTEXT", dtString, false, 30);
    defs.Add("NR", dtInteger, false, 0);
    defs.Add("B", dtInteger, false, 0);
    defs.Add("FOTO", dtBlob, false, 0);
    defs.Add("AKTIV", dtBoolean, false, 0);
    defs.Add("ANREDE", dtString, false, 10);
    defs.Add("KUNDE", dtLink, false, 0).Specification = "Kunden";
    defs.Add("TERMIN", dtDate, false, 0);
    defs.Add("LFD", dtAutoInc, false, 0);
    defs.Add("NOTIZ", dtMemo, false, 0);
    defs.Add("POSTEN", dtInteger, false, 0);
    defs.Add("ZEIT", dtTime, false, 0);
    korpus->CreateTable();
    designTable = "Korpus";
  }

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

// The fields an older form file lacks or holds otherwise, which its
// reading fills or converts: copied from a form of the current version, a
// converted form becomes that form.
void TakeConvertedFields(const TQelMask& from, TQelMask& to);

void TakeConvertedFields(const TQelMaskPage& from, TQelMaskPage& to) {
  ASSERT_EQ(from.GetElementCount(), to.GetElementCount());
  for (int i = 0; i < from.GetElementCount(); ++i) {
    const TQelMaskElement& source = from.GetElement(i);
    TQelMaskElement& target = to.GetElement(i);
    SCOPED_TRACE(source.Name);
    // Names are repaired on reading; anchors, visibility and the picture
    // format are new fields.
    target.Name = source.Name;
    target.Anchors = source.Anchors;
    target.Visible = source.Visible;
    if (auto* logo = dynamic_cast<TQelLogoField*>(&target)) {
      const auto& model = dynamic_cast<const TQelLogoField&>(source);
      if (model.Picture && logo->Picture) logo->Picture->Format = model.Picture->Format;
    }
    if (auto* input = dynamic_cast<TQelInputField*>(&target)) {
      const auto& model = dynamic_cast<const TQelInputField&>(source);
      input->ColorFocused = model.ColorFocused;
      input->Comment = model.Comment;
      input->LookupFilter = model.LookupFilter;
      input->LookupIndexName = model.LookupIndexName;
      input->Pattern = model.Pattern;
      input->Alignment = model.Alignment;
    }
    if (auto* memo = dynamic_cast<TQelMemoField*>(&target)) {
      const auto& model = dynamic_cast<const TQelMemoField&>(source);
      memo->PlainText = model.PlainText;
      memo->WantReturns = model.WantReturns;
      memo->ColorFocused = model.ColorFocused;
    }
    if (auto* timer = dynamic_cast<TQelTimerElement*>(&target))
      timer->Enabled = dynamic_cast<const TQelTimerElement&>(source).Enabled;
    if (auto* pages = dynamic_cast<TQelPageControlElement*>(&target)) {
      const auto& model = dynamic_cast<const TQelPageControlElement&>(source);
      pages->ShowTabs = model.ShowTabs;
      // Aligned to the client, it takes the page's place.
      if (model.AlignClient != pages->AlignClient) {
        pages->Left = model.Left;
        pages->Top = model.Top;
        pages->Right = model.Right;
        pages->Bottom = model.Bottom;
      }
      pages->AlignClient = model.AlignClient;
      pages->PageFontNo = model.PageFontNo;
      ASSERT_EQ(model.GetPageCount(), pages->GetPageCount());
      for (int k = 0; k < model.GetPageCount(); ++k) TakeConvertedFields(model.GetPage(k), pages->GetPage(k));
    }
    if (auto* grid = dynamic_cast<TQelConnectionField*>(&target)) {
      const auto& model = dynamic_cast<const TQelConnectionField&>(source);
      grid->GridColor = model.GridColor;
      grid->MasterName = model.MasterName;
      grid->Action = model.Action;
      if (model.Mask && grid->Mask) TakeConvertedFields(*model.Mask, *grid->Mask);
    }
  }
}

void TakeConvertedFields(const TQelMask& from, TQelMask& to) {
  to.ShowSortOrderList = from.ShowSortOrderList;
  ASSERT_EQ(from.GetPageCount(), to.GetPageCount());
  for (int i = 0; i < from.GetPageCount(); ++i) TakeConvertedFields(from.GetPage(i), to.GetPage(i));
}

// Every older corpus form: the first save converts it, the second (also
// after select all and moves) equals the first, and it differs from the
// current version's form, saved the same way, only in the fields the
// reading of its version fills or converts.
TEST_F(FormEditorRoundTripTest, OlderCorpusFormsDifferOnlyInTheConvertedFields) {
  ScopedMessageAnswers answers;
  TQelMask current;
  {
    const std::string file = DesignerShape("form_v59.frm");
    DesignAndSave(file, [](TQelFormEditorForm&) {});
    TQelFormFile::Load(file, current);
  }
  for (int version = 43; version <= 58; ++version) {
    SCOPED_TRACE(version);
    const std::string file = DesignerShape(("form_v" + std::to_string(version) + ".frm").c_str());
    const std::string first = DesignAndSave(file, [](TQelFormEditorForm&) {});
    EXPECT_EQ(first.substr(0, 8), std::string("WVLNMS\x3b\x00", 8));
    for (const auto& [what, step] : kSteps) {
      std::ofstream(file, std::ios::binary | std::ios::trunc) << first;
      const std::string saved = DesignAndSave(file, step);
      EXPECT_TRUE(saved == first) << what << ": " << FirstDifference(saved, first);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << first;
    TQelMask converted;
    TQelFormFile::Load(file, converted);
    // Pictures other than bitmaps came with version 54.
    TQelMask model;
    model.Assign(current);
    if (version < 54) {
      auto& elements = model.GetPage(0).Elements;
      elements.erase(std::remove_if(elements.begin(), elements.end(),
                                    [](const auto& e) {
                                      const auto* logo = dynamic_cast<const TQelLogoField*>(e.get());
                                      return logo != nullptr && logo->Picture && logo->Picture->Format != "bmp";
                                    }),
                     elements.end());
    }
    // Before version 48 the pages of a page control held no elements.
    if (version < 48)
      for (const auto& element : model.GetPage(0).Elements)
        if (auto* pages = dynamic_cast<TQelPageControlElement*>(element.get()))
          for (int k = 0; k < pages->GetPageCount(); ++k) pages->GetPage(k).Clear();
    // Not the same before: the comparison below shows something.
    EXPECT_FALSE(TQelFormFile::ToBytes(converted) == TQelFormFile::ToBytes(model));
    TakeConvertedFields(model, converted);
    if (HasFatalFailure()) return;
    const std::string taken = TQelFormFile::ToBytes(converted);
    const std::string want = TQelFormFile::ToBytes(model);
    EXPECT_TRUE(taken == want) << FirstDifference(taken, want);
  }
}

// The values the system stores without reading them, one line per
// element that has any.
std::string UnreadValues(const TQelMaskElement& element) {
  std::string line = element.Name + ": byte " + std::to_string(element.ElementByte);
  if (const auto* input = dynamic_cast<const TQelInputField*>(&element))
    line += ", word " + std::to_string(input->InputWord);
  if (const auto* adl = dynamic_cast<const TQelAdlField*>(&element)) line += ", adl " + std::to_string(adl->AdlWord);
  if (const auto* memo = dynamic_cast<const TQelMemoField*>(&element)) line += ", memo " + memo->MemoText;
  if (const auto* picture = dynamic_cast<const TQelPictureField*>(&element))
    line += ", picture " + picture->PictureText;
  if (const auto* macro = dynamic_cast<const TQelMacroField*>(&element)) line += ", button " + macro->ButtonText3;
  if (const auto* grid = dynamic_cast<const TQelConnectionField*>(&element))
    line += ", grid colour " + std::to_string(grid->GridColor);
  return line + "\n";
}

std::string UnreadValues(const TQelMaskPage& page) {
  std::string lines;
  for (int i = 0; i < page.GetElementCount(); ++i) lines += UnreadValues(page.GetElement(i));
  return lines;
}

// What the controls have no property for is written back as it was read.
TEST_F(FormEditorRoundTripTest, ValuesStoredWithoutAReaderSurviveTheDesignersSave) {
  ScopedMessageAnswers answers;
  const std::string file = DesignerShape("form_v59_written.frm");
  TQelMask before;
  TQelFormFile::Load(file, before);
  const std::string read = UnreadValues(before.GetPage(0));
  ASSERT_NE(read.find("word 4660"), std::string::npos) << read;
  for (const auto& [what, step] : kSteps) {
    DesignAndSave(file, step);
    TQelMask after;
    TQelFormFile::Load(file, after);
    EXPECT_EQ(UnreadValues(after.GetPage(0)), read) << what;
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

// What a save changes of a form it did not write, as the controls store
// their values: each rule makes the element what the save writes and says
// whether it changed it.
struct SaveNormalisation {
  const char* field;
  const char* why;
  std::function<bool(TQelMaskElement&, const TQelMaskPage&)> apply;
};

template <typename T>
bool Set(T& field, T value) {
  if (field == value) return false;
  field = value;
  return true;
}

// The class of the control the designer builds for the element.
std::string ControlClass(const TQelMaskElement& element) { return QelControlClassForElement(element, true, false); }

const SaveNormalisation kSaveNormalisations[] = {
    {"AutoEntryKind",
     "an input control other than the radio group has an automatic entry only with kind 1: it writes kind 1 with "
     "its text, else kind 0",
     [](TQelMaskElement& e, const TQelMaskPage&) {
       auto* input = dynamic_cast<TQelInputField*>(&e);
       if (input == nullptr || input->AutoEntryKind == 1 || ControlClass(e) == "TQelDBRadioGroup") return false;
       input->AutoEntry.clear();
       return Set<int16_t>(input->AutoEntryKind, 0);
     }},
    {"Subtype", "a combo box (an input field with a value list among them) stores subtype 5",
     [](TQelMaskElement& e, const TQelMaskPage&) {
       return ControlClass(e) == "TQelDBComboBox" && Set<int16_t>(e.Subtype, 5);
     }},
    {"OnChangeAction, OnDblClickAction, OnEnterAction, OnExitAction",
     "a combo box, check box, date-time picker, radio group, lookup or relation edit writes each action as a "
     "procedure (kind 1) with its text; the edit keeps the kinds it read",
     [](TQelMaskElement& e, const TQelMaskPage&) {
       auto* input = dynamic_cast<TQelInputField*>(&e);
       if (input == nullptr || ControlClass(e) == "TQelDBEdit") return false;
       bool changed = false;
       for (TQelMaskAction* action :
            {&input->OnChangeAction, &input->OnDblClickAction, &input->OnEnterAction, &input->OnExitAction})
         changed |= Set<int32_t>(action->Kind, 1);
       return changed;
     }},
    {"ShowMode", "a picture shows its image as it is or fitted: stores 0 or 2, a proportional 1 as 2",
     [](TQelMaskElement& e, const TQelMaskPage&) {
       int16_t* mode = nullptr;
       if (auto* logo = dynamic_cast<TQelLogoField*>(&e)) mode = &logo->ShowMode;
       if (auto* picture = dynamic_cast<TQelPictureField*>(&e)) mode = &picture->ShowMode;
       return mode != nullptr && ControlClass(e) == "TQelImage" && *mode != 0 && Set<int16_t>(*mode, 2);
     }},
    {"Action",
     "a picture's click is a macro (kind 1) or an address (kind 2), also without a text; any other kind reads as "
     "a macro",
     [](TQelMaskElement& e, const TQelMaskPage&) {
       auto* logo = dynamic_cast<TQelLogoField*>(&e);
       return logo != nullptr && logo->Action.Kind != 2 && Set<int32_t>(logo->Action.Kind, 1);
     }},
    {"Direction", "a line is vertical (1) or horizontal (0): any other direction reads as horizontal",
     [](TQelMaskElement& e, const TQelMaskPage&) {
       auto* line = dynamic_cast<TQelLineElement*>(&e);
       return line != nullptr && line->Direction != 1 && Set<int16_t>(line->Direction, 0);
     }},
    {"FrameType", "an unknown frame code loads as the standard frame, stored as 1",
     [](TQelMaskElement& e, const TQelMaskPage&) {
       if (dynamic_cast<TQelLineElement*>(&e) || dynamic_cast<TQelTimerElement*>(&e)) return false;
       for (int16_t known : {0, 1, 5, 6, 7, 10, 11})
         if (e.FrameType == known) return false;
       return Set<int16_t>(e.FrameType, e.FrameType == 8 ? 7 : 1);
     }},
    {"FrameType", "a line and a timer have no frame: they store frame code 0",
     [](TQelMaskElement& e, const TQelMaskPage&) {
       return (dynamic_cast<TQelLineElement*>(&e) || dynamic_cast<TQelTimerElement*>(&e)) &&
              Set<int16_t>(e.FrameType, 0);
     }},
    {"Color", "a button and a picture always store an explicit colour: the parent's colour as it loads, $1FFFFFFF",
     [](TQelMaskElement& e, const TQelMaskPage&) {
       return (dynamic_cast<TQelMacroField*>(&e) || dynamic_cast<TQelLogoField*>(&e)) && e.Color == 0xFF000000 &&
              Set<uint32_t>(e.Color, 0x1FFFFFFF);
     }},
    {"Color", "a page control always stores an explicit colour: for the parent's colour, its page's",
     [](TQelMaskElement& e, const TQelMaskPage& page) {
       return dynamic_cast<TQelPageControlElement*>(&e) && e.Color == 0xFF000000 && Set(e.Color, page.Color);
     }},
    {"Left, Top, Right, Bottom, Anchors",
     "a page control aligned to the client fills its page and is anchored on all four sides",
     [](TQelMaskElement& e, const TQelMaskPage& page) {
       auto* pages = dynamic_cast<TQelPageControlElement*>(&e);
       if (pages == nullptr || pages->AlignClient == 0) return false;
       bool changed = Set<int16_t>(e.Left, 0);
       changed |= Set<int16_t>(e.Top, 0);
       changed |= Set(e.Right, page.Width);
       changed |= Set(e.Bottom, page.Height);
       return Set<uint16_t>(e.Anchors, 27) || changed;
     }},
};

// The bytes of one element as a form stores it.
std::string ElementBytes(const TQelMaskElement& element) {
  TQelMask mask;
  auto page = std::make_unique<TQelMaskPage>();
  page->AddElement(element.Clone());
  mask.AddPage(std::move(page));
  return TQelFormFile::ToBytes(mask);
}

// The names of the elements of the form's first page whose bytes differ,
// for the failure message.
std::string DifferentElements(const std::string& got, const TQelMask& want) {
  TQelMask read;
  const std::string file = testing::TempDir() + "/DifferentElements.frm";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << got;
  TQelFormFile::Load(file, read);
  const TQelMaskPage& a = read.GetPage(0);
  const TQelMaskPage& b = want.GetPage(0);
  std::string names;
  for (int i = 0; i < std::min(a.GetElementCount(), b.GetElementCount()); ++i)
    if (ElementBytes(a.GetElement(i)) != ElementBytes(b.GetElement(i))) names += " " + b.GetElement(i).Name;
  return "elements " + std::to_string(a.GetElementCount()) + " / " + std::to_string(b.GetElementCount()) +
         ", differing:" + names;
}

// Applies the rules to every element of the page and of its page
// controls' pages; counts per rule what each changed.
void Normalise(TQelMaskPage& page, std::vector<int>& changed) {
  for (const auto& element : page.Elements) {
    for (size_t i = 0; i < std::size(kSaveNormalisations); ++i)
      if (kSaveNormalisations[i].apply(*element, page)) ++changed[i];
    if (auto* pages = dynamic_cast<TQelPageControlElement*>(element.get()))
      for (int k = 0; k < pages->GetPageCount(); ++k) Normalise(pages->GetPage(k), changed);
  }
}

// Every version-59 corpus form in the designer's shape, on a table that has
// its fields: saved untouched it gives back the bytes it was read from,
// but for what the controls store in their own way (the table above).
TEST_F(FormEditorRoundTripTest, CorpusFormsSaveTheirOwnBytes) {
  ScopedMessageAnswers answers;
  CreateCorpusTable();
  std::vector<int> changed(std::size(kSaveNormalisations));
  for (const char* corpusName : {"form_v59.frm", "form_v59_written.frm"}) {
    SCOPED_TRACE(corpusName);
    const std::string file = DesignerShape(corpusName);
    const std::string input = ReadBytes(file);
    TQelMask expected;
    TQelFormFile::Load(file, expected);
    Normalise(expected.GetPage(0), changed);
    // Saved beside it, so that a linked picture's path is as relative.
    TQelFormFile::Save(file, expected);
    const std::string want = ReadBytes(file);
    for (const auto& [what, step] : kSteps) {
      std::ofstream(file, std::ios::binary | std::ios::trunc) << input;
      const std::string saved = DesignAndSave(file, step);
      EXPECT_TRUE(saved == want) << what << ": " << FirstDifference(saved, want) << ", "
                                 << DifferentElements(saved, expected);
    }
  }
  // Each named difference is one the corpus shows.
  for (size_t i = 0; i < std::size(kSaveNormalisations); ++i)
    EXPECT_GT(changed[i], 0) << kSaveNormalisations[i].field << ": " << kSaveNormalisations[i].why;
}

// A selection and a link field are built as controls that write another
// element class; what the user sets on them still reaches the file.
TEST_F(FormEditorRoundTripTest, TheEntryRestrictionAndActionsOfAnyFieldControlAreSaved) {
  ScopedMessageAnswers answers;
  CreateCorpusTable();
  const std::string file = DesignerShape("form_v59_written.frm");
  const char* const names[] = {"Anrede", "Kunde", "Betrag"};
  DesignAndSave(file, [&](TQelFormEditorForm& editor) {
    for (const char* name : names) {
      IQelMaskControl* control = QelMaskControlOf(editor.DataWindow()->FindControlByName(name));
      ASSERT_NE(control, nullptr) << name;
      control->SetEnableNewOnly(false);
      control->SetEnableCondition("Ort = 'Bonn'");
      control->SetOnEnterAction("Betreten_" + std::string(name));
    }
  });
  TQelMask saved;
  TQelFormFile::Load(file, saved);
  for (const char* name : names) {
    const auto* field = dynamic_cast<const TQelMaskField*>(saved.GetPage(0).FindElement(name));
    ASSERT_NE(field, nullptr) << name;
    EXPECT_EQ(field->EnableNewOnly, 0) << name;
    EXPECT_EQ(field->EnableCondition, "Ort = 'Bonn'") << name;
    EXPECT_EQ(field->OnEnterAction.Text, "Betreten_" + std::string(name)) << name;
  }
}

}  // namespace
