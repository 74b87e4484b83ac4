// The language class of a form: "FormClass_<table>_<form>", derived from
// "DataWnd", with one member per form element whose name is an identifier
// of the language, numbered from 1500 in the order of the form's pages and
// elements (a page control's pages follow the page control).  Registered
// from the form model alone, without a window: the object model does it for
// every form of the project, the data window for its own form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/model/QelMemberRecords.h"
#include "app/shell/model/QelObjectModel.h"

class TQelMask;
class TQelMaskElement;
class TQelMessenger;
class TVlnEasyScripting;

constexpr int16_t kQelFirstFormMember = 1500;

struct TQelFormClassMembers {
  TQelMemberTable Records;
  // The element of each record, in the same order: member id 1500 + i
  // belongs to Elements[i].
  std::vector<const TQelMaskElement*> Elements;
};

// The members of the form's class; an element whose name is no identifier
// is reported (naming the form by its caption) and gets no member.
TQelFormClassMembers QelCollectFormClassMembers(const TQelMask& mask, const std::string& caption,
                                                TQelMessenger& messages);
// Registers the class: its id; 0 when the registration failed (reported).
int32_t QelRegisterFormClass(TVlnEasyScripting& scripting, const TQelMask& mask, const std::string& className,
                             const std::string& caption, TQelMessenger& messages);
// Reads the form file and registers its class; the file's errors pass on.
int32_t QelLoadFormClass(TVlnEasyScripting& scripting, const std::string& fileName, const std::string& className,
                         const std::string& caption, TQelMessenger& messages);

// The object model's form-class loader over the form files.
class TQelFormClassRegistrar : public TQelFormClassLoader {
 public:
  explicit TQelFormClassRegistrar(TQelMessenger& messages) : messages_(messages) {}
  int32_t LoadFormClass(TVlnEasyScripting& scripting, const TQelProjectForm& form,
                        const std::string& className) override;

 private:
  TQelMessenger& messages_;
};
