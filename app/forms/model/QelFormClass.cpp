// Form classes; see QelFormClass.h.
#include "app/forms/model/QelFormClass.h"

#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelScriptClassNames.h"
#include "app/shell/model/QelMessenger.h"
#include "app/shell/model/QelProject.h"
#include "foundation/hvCodePage.h"
#include "language/declarations/EasyPars.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

// Walks a page depth first and turns each element with a valid identifier as its name into a
// member record, which the functions below register as a script class. The number comes from the
// count of records so far, so a null or rejected element leaves no gap. With a label, a page
// control holding two fields, and one more field, the numbers run 1500, 1501, 1502 and 1503, then
// 1504. Records and Elements must grow together, because a member number is the index into both.
void CollectPage(const TQelMaskPage& page, const std::string& caption, TQelMessenger& messages,
                 TQelFormClassMembers& members) {
  for (const auto& element : page.Elements) {
    if (!element) continue;
    if (EasyIsIdentifier(element->Name)) {
      TVlnMemberDescriptor d;
      d.Number = static_cast<uint16_t>(kQelFirstFormMember + members.Records.size());
      d.EnglishName = element->Name;
      d.ResultType = QelScriptClassNameForElement(*element);
      d.Description = hvUtf8ToAnsi("Zugriff auf das Steuerelement ") + element->Name;
      members.Records.push_back(QelMemberRecord(d));
      members.Elements.push_back(element.get());
    } else {
      messages.ShowInformation("Im Formular '" + hvAnsiToUtf8(caption) + "' kann das Formularelement '" +
                               hvAnsiToUtf8(element->Name) +
                               "' nicht registriert werden, da es sich bei dem Namen um keinen gültigen Bezeichner "
                               "handelt.\n\rUm das Element in VorlanePL verwenden zu können, muss es umbenannt werden.");
    }
    // The controls on a page control's pages exist whatever the page
    // control is called: their members follow it in either case.
    if (const auto* pages = dynamic_cast<const TQelPageControlElement*>(element.get()))
      for (const auto& inner : pages->Pages)
        if (inner) CollectPage(*inner, caption, messages, members);
  }
}

}  // namespace

// All pages add to one members object, so numbering runs on across pages. Elements holds plain
// pointers into the mask, which must outlive the result.
TQelFormClassMembers QelCollectFormClassMembers(const TQelMask& mask, const std::string& caption,
                                                TQelMessenger& messages) {
  TQelFormClassMembers members;
  for (const auto& page : mask.Pages)
    if (page) CollectPage(*page, caption, messages, members);
  return members;
}

int32_t QelRegisterFormClass(TVlnEasyScripting& scripting, const TQelMask& mask, const std::string& className,
                             const std::string& caption, TQelMessenger& messages) {
  // The try block covers collecting as well as registering, so an exception from either is
  // reported and ends in class id 0.
  try {
    const TQelFormClassMembers members = QelCollectFormClassMembers(mask, caption, messages);
    return QelRegisterMemberClass(scripting, className, "DataWnd", members.Records);
  } catch (const std::exception& e) {
    messages.ShowError(std::string("Formularklasse kann nicht registriert werden. ") + e.what() + ".");
    return 0;
  }
}

int32_t QelLoadFormClass(TVlnEasyScripting& scripting, const std::string& fileName, const std::string& className,
                         const std::string& caption, TQelMessenger& messages) {
  // The mask may be local because registration passes on the records alone; the element pointers
  // are gone before it is destroyed. Loading happens outside the try block of
  // QelRegisterFormClass, so its exceptions reach the caller.
  TQelMask mask;
  TQelFormFile::Load(fileName, mask);
  return QelRegisterFormClass(scripting, mask, className, caption, messages);
}

int32_t TQelFormClassRegistrar::LoadFormClass(TVlnEasyScripting& scripting, const TQelProjectForm& form,
                                              const std::string& className) {
  // The form's project name serves as the caption in messages, separate from the class name that
  // the caller supplies.
  return QelLoadFormClass(scripting, form.FileName, className, form.Name, messages_);
}
