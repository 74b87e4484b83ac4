// The token-level coder: recursive descent over the scanner's tokens (the
// statement compiler positions the coder with VlnStartScan), appending to
// the coder's WorkCode and collecting the tables read in its TableSet.
//
// Conditions carry a skip field after every AND and OR: 252 and a word with
// the length of the right operand, so that the solver can pass over it.
#include "language/coder/VlnTokenCoder.h"

#include "engine/session/VlnServices.h"
#include "foundation/hvCodePage.h"
#include "language/code/VlnExpressionCode.h"
#include "language/coder/VlnCoderNames.h"
#include "language/coder/VlnCoreCoder.h"
#include "language/declarations/VlnClassLookup.h"
#include "language/declarations/VlnTypeNames.h"
#include "language/scanner/VlnScanner.h"
#include "language/scanner/VlnTextReaders.h"
#include "language/store/VlnVariables.h"
#include "language/vocabulary/VlnResWords.h"

namespace {

// Negation asks this about the token after a closing parenthesis, to find out whether the
// parentheses held a mere operand.
bool IsArithmetic(uint8_t token) {
  return token == CodeByte::Plus || token == CodeByte::Minus || token == CodeByte::Multiply ||
         token == CodeByte::Divide || token == CodeByte::Mod || token == CodeByte::Div;
}

// Relies on the order of the CodeByte values: everything from RangeFrom to Similar must be a
// comparison. In lies outside that run and is tested by itself.
bool IsComparison(uint8_t token) {
  return (token >= CodeByte::RangeFrom && token <= CodeByte::Similar) || token == CodeByte::In;
}

// The parser behind the token-level entry points, with one method per grammar level from Condition
// down to Factor. A method starts with its first token current and, on success, returns 0 with the
// token after its construct current. On failure it returns a negated error number with the
// argument in ErrorText, and WorkCode may be left half written.
class TTokenCoder {
 public:
  // allowed_ has to be declared before names_, because the initializer list already hands it over.
  // The current table is read here too, so an object serves one call and the next call builds a
  // new one.
  explicit TTokenCoder(TVlnCoreCoder& coder) : c_(coder), names_(coder, allowed_, coder.CurrentTable) {
    allowed_ = coder.OpenTables();
  }

  int Condition();
  int AndList();
  int Negation();
  int Comparison();
  int Simple();
  int Term();
  int Factor();
  int Variable();
  int ArgumentList();

 private:
  TVlnCode& Code() { return c_.WorkCode; }
  int Next() { return VlnScanToken(c_); }
  // Takes the number as positive and returns it negated; a caller passing on a status it received
  // has to turn the sign back first.
  int Fail(int number, const std::u16string& argument) {
    c_.ErrorText = argument;
    return -number;
  }
  // Checks, writes and passes one fixed token. It is not used where a bracket must stay out of the
  // code, as in value lists and record set arguments.
  int Expect(uint8_t token, const std::u16string& name) {
    if (c_.Token != token) return Fail(56, name);
    VlnEmitByte(Code(), token);
    return Next();
  }
  int Identifier();
  int Word(uint8_t group, uint8_t token, const std::u16string& name);
  int Aggregate(uint8_t token);
  int FieldOrTable(const std::u16string& first, bool tryVariable);
  int Postfix();
  int Members();
  // An argument list without its parentheses into a code of its own.
  int BareArguments(TVlnCode& arguments, std::vector<uint32_t>* offsets);

  // What has to be put back to read the same tokens twice. Code is only appended after a mark, so
  // its length is enough. Nesting is not included because Negation and Factor lower it again
  // before they return.
  struct Mark {
    int32_t position;
    uint8_t token;
    std::u16string text;
    int32_t start;
    size_t size;
  };
  Mark Save() const { return {c_.Position, c_.Token, c_.TokenText, c_.TokenStart, c_.WorkCode.size()}; }
  void Restore(const Mark& m) {
    c_.Position = m.position;
    c_.Token = m.token;
    c_.TokenText = m.text;
    c_.TokenStart = m.start;
    c_.WorkCode.resize(m.size);
  }

  TVlnCoreCoder& c_;
  TVlnTableSet allowed_{};
  TVlnCoderNames names_;
};

// OR is the outermost level and so binds loosest. The length of the right operand is unknown until
// it has been compiled, so a placeholder goes out first and is patched afterwards. A right operand
// coded as 255, 2, 0, 130, 68, 1 gives a skip length of 6.
int TTokenCoder::Condition() {
  int status = AndList();
  while (status == 0 && c_.Token == CodeByte::Or) {
    VlnEmitByte(Code(), CodeByte::Or);
    const int32_t skip = VlnEmitSkipPlaceholder(Code());
    status = Next();
    if (status == 0) status = AndList();
    if (status == 0) status = VlnPatchSkipField(Code(), skip);
  }
  return status;
}

// AND and the comma share one token. This is why arguments, indexes and value lists are read with
// Simple: Condition would take their separators for ANDs.
int TTokenCoder::AndList() {
  int status = Negation();
  while (status == 0 && c_.Token == CodeByte::Comma) {
    VlnEmitByte(Code(), CodeByte::Comma);
    const int32_t skip = VlnEmitSkipPlaceholder(Code());
    status = Next();
    if (status == 0) status = Negation();
    if (status == 0) status = VlnPatchSkipField(Code(), skip);
  }
  return status;
}

int TTokenCoder::Negation() {
  // The counter sits in the coder and is shared with Factor, so parentheses, arguments and indexes
  // all draw on one limit. It is lowered on the error path as well.
  if (++c_.Nesting > kVlnMaxCoderNesting) {
    --c_.Nesting;
    return Fail(171, std::u16string());
  }
  int status = 0;
  if (c_.Token == CodeByte::Not) {
    VlnEmitByte(Code(), CodeByte::Not);
    status = Next();
  }
  if (status == 0 && c_.Token == CodeByte::OpenParen) {
    // A parenthesised condition, unless the parentheses open an operand of
    // a comparison or of arithmetic.
    const Mark mark = Save();
    VlnEmitByte(Code(), CodeByte::OpenParen);
    status = Next();
    if (status == 0) status = Condition();
    if (status == 0) status = Expect(CodeByte::CloseParen, u")");
    // In "(1 + 2) * 3 > 4" the parentheses first pass as a condition, but the "*" behind them
    // shows an operand; the code is cut back and Comparison reads it all again. In "(x = 1) or
    // ..." an OR follows and the first reading stands. An error inside the parentheses is returned
    // at once, without a second reading.
    if (status == 0 && (IsArithmetic(c_.Token) || IsComparison(c_.Token))) {
      Restore(mark);
      status = Comparison();
    }
  } else if (status == 0) {
    status = Comparison();
  }
  --c_.Nesting;
  return status;
}

// Reads one operand and at most one comparison. Without an operator the value itself is the
// condition, and a second comparison sign is left for the caller to deal with.
int TTokenCoder::Comparison() {
  int status = Simple();
  if (status != 0) return status;
  const uint8_t op = c_.Token;
  if (op >= CodeByte::Less && op <= CodeByte::Similar) {
    VlnEmitByte(Code(), op);
    status = Next();
    return status == 0 ? Simple() : status;
  }
  if (op == CodeByte::RangeFrom) {
    VlnEmitByte(Code(), op);
    status = Next();
    if (status == 0) status = Simple();
    if (status != 0) return status;
    // The word between the two bounds of a range arrives as the LessEqual token; anything else
    // there is reported with the complete source text.
    if (c_.Token != CodeByte::LessEqual) return Fail(25, c_.SourceText);
    VlnEmitByte(Code(), CodeByte::LessEqual);
    status = Next();
    return status == 0 ? Simple() : status;
  }
  if (op == CodeByte::In) {
    VlnEmitByte(Code(), op);
    status = Next();
    if (status != 0) return status;
    if (c_.Token != CodeByte::OpenBracket) return Fail(56, u"[");
    VlnEmitByte(Code(), CodeByte::ValueList);
    // Neither bracket is written: the four-byte length tells where the list ends and is filled in
    // once the closing bracket is found. An empty list fails, because Simple needs an operand.
    const int32_t field = VlnEmitLongPlaceholder(Code());
    status = Next();
    while (status == 0) {
      status = Simple();
      if (status != 0 || c_.Token != CodeByte::Comma) break;
      VlnEmitByte(Code(), CodeByte::Comma);
      status = Next();
    }
    if (status != 0) return status;
    if (c_.Token != CodeByte::CloseBracket) return Fail(56, u"]");
    status = VlnPatchLongLength(Code(), field);
    return status == 0 ? Next() : status;
  }
  return 0;
}

// Operands and operators are written in source order, so "1 + 2 * 3" leaves plain infix code and
// whoever evaluates it has to apply the precedence.
int TTokenCoder::Simple() {
  int status = Term();
  while (status == 0 && (c_.Token == CodeByte::Plus || c_.Token == CodeByte::Minus)) {
    VlnEmitByte(Code(), c_.Token);
    status = Next();
    if (status == 0) status = Term();
  }
  return status;
}

int TTokenCoder::Term() {
  int status = Factor();
  while (status == 0 && (c_.Token == CodeByte::Multiply || c_.Token == CodeByte::Divide ||
                         c_.Token == CodeByte::Mod || c_.Token == CodeByte::Div)) {
    VlnEmitByte(Code(), c_.Token);
    status = Next();
    if (status == 0) status = Factor();
  }
  return status;
}

int TTokenCoder::Factor() {
  if (++c_.Nesting > kVlnMaxCoderNesting) {
    --c_.Nesting;
    return Fail(171, std::u16string());
  }
  int status = 0;
  // One sign is accepted. In "--1" the second minus reaches the switch and fails with 45.
  if (c_.Token == CodeByte::Plus || c_.Token == CodeByte::Minus) {
    VlnEmitByte(Code(), c_.Token);
    status = Next();
  }
  // Cleared so that a dot after this operand is not judged by the class an earlier operand left
  // behind.
  c_.ResultClassValue = 0;
  if (status == 0) {
    switch (c_.Token) {
      case tkIdentifier:
        status = Identifier();
        break;
      case tkName: {
        // Copied because Next overwrites TokenText.
        const std::u16string name = c_.TokenText;
        status = Next();
        // A tkName token skips the constants, functions and reserved words that Identifier tries
        // first, so it can reach a table, field or variable whose name is taken there.
        if (status == 0) status = FieldOrTable(name, true);
        break;
      }
      case tkNumber: {
        TVlnVariant value;
        const std::string text = hvWideToAnsi(c_.TokenText);
        status = VlnParseNumberText(text, value);
        if (status != 0) {
          status = Fail(-status, c_.TokenText);
          break;
        }
        status = VlnEmitValueConstant(Code(), value);
        if (status == 0) status = Next();
        break;
      }
      case CodeByte::OpenParen:
        VlnEmitByte(Code(), CodeByte::OpenParen);
        status = Next();
        // Simple, not Condition: a comparison inside a parenthesised operand ends at the missing
        // ")" with 56.
        if (status == 0) status = Simple();
        if (status == 0) status = Expect(CodeByte::CloseParen, u")");
        break;
      case CodeByte::StringConstant:
        status = VlnEmitStringConstant(Code(), c_.TokenText);
        if (status == 0) status = Next();
        break;
      default:
        status = Fail(45, c_.TokenText);
        break;
    }
  }
  if (status == 0) status = Postfix();
  --c_.Nesting;
  return status;
}

// Takes members and indexes in any order and number until neither a dot nor "[" follows.
int TTokenCoder::Postfix() {
  int status = 0;
  while (status == 0) {
    if (c_.Token == CodeByte::Dot) {
      const int resultClass = c_.ResultClassValue;
      // A dot needs a value that can have members. Members treats classes 8 and 254 as OLE objects
      // and looks up the others in the class declarations.
      if (resultClass == 32 || resultClass >= 1000 || resultClass == 8 || resultClass == 254) {
        status = Members();
        continue;
      }
      return Fail(56, u".");
    }
    if (c_.Token == CodeByte::OpenBracket) {
      VlnEmitByte(Code(), CodeByte::OpenBracket);
      status = Next();
      if (status == 0) status = Simple();
      // A second index is optional; a third fails with 56, since "]" is expected after two.
      if (status == 0 && c_.Token == CodeByte::Comma) {
        VlnEmitByte(Code(), CodeByte::Comma);
        status = Next();
        if (status == 0) status = Simple();
      }
      if (status == 0) status = Expect(CodeByte::CloseBracket, u"]");
      continue;
    }
    return 0;
  }
  return status;
}

int TTokenCoder::Members() {
  // At ".": one member of the result class, with its arguments.
  VlnEmitByte(Code(), CodeByte::Dot);
  int status = Next();
  if (status != 0) return status;
  if (c_.Token != tkIdentifier) return Fail(50, c_.TokenText);
  const std::u16string name = c_.TokenText;
  const int resultClass = c_.ResultClassValue;
  if (resultClass == 8 || resultClass == 254) {
    status = VlnEmitOleMember(Code(), name);
    // An OLE member is written by name without a lookup, and its result again counts as 254, so
    // further members can be chained.
    c_.ResultClassValue = 254;
  } else {
    // The name is cut to 40 characters before the lookup, so longer names are told apart by their
    // first 40 alone.
    const int32_t member = FindMember(resultClass, hvWideToAnsi(name.substr(0, 40)));
    TVlnClassMemberInfo info;
    if (member <= 0 || !VlnMemberOfChain(resultClass, member, info)) return Fail(50, name);
    VlnEmitTaggedWord(Code(), info.Property ? CodeByte::Property : CodeByte::Method, static_cast<uint16_t>(member));
    // A result type outside this test sets 0, and a further dot then ends in Postfix with 56.
    c_.ResultClassValue = (info.ResultType == 7 || info.ResultType >= 1000) ? info.ResultType : 0;
  }
  if (status == 0) status = Next();
  if (status == 0 && c_.Token == CodeByte::OpenParen) {
    // Reading the arguments runs Factor, which overwrites the class; the member's own result class
    // is what a following dot needs.
    const uint16_t keep = c_.ResultClassValue;
    status = ArgumentList();
    c_.ResultClassValue = keep;
  }
  return status;
}

int TTokenCoder::ArgumentList() {
  VlnEmitByte(Code(), CodeByte::OpenParen);
  int status = Next();
  // "()" is accepted and written as an empty pair. After a comma an argument is required, so
  // "(1,)" fails.
  if (status == 0 && c_.Token != CodeByte::CloseParen) {
    while (status == 0) {
      status = Simple();
      if (status != 0) break;
      if (c_.Token == CodeByte::CloseParen) break;
      if (c_.Token != CodeByte::Comma) return Fail(56, u",");
      VlnEmitByte(Code(), CodeByte::Comma);
      status = Next();
    }
  }
  if (status != 0) return status;
  VlnEmitByte(Code(), CodeByte::CloseParen);
  return Next();
}

// The parsing methods write to WorkCode alone, so the arguments are compiled there, copied out and
// cut off again; WorkCode ends as it began. Unlike ArgumentList, this refuses an empty list and
// writes no parentheses.
int TTokenCoder::BareArguments(TVlnCode& arguments, std::vector<uint32_t>* offsets) {
  if (c_.Token != CodeByte::OpenParen) return Fail(56, u"(");
  const size_t start = Code().size();
  int status = Next();
  while (status == 0) {
    status = Simple();
    if (status != 0 || c_.Token == CodeByte::CloseParen) break;
    if (c_.Token != CodeByte::Comma) return Fail(56, u",");
    VlnEmitByte(Code(), CodeByte::Comma);
    if (offsets) {
      // One entry is added per comma, so this stops the list as soon as it would go past
      // kVlnMaxChoiceArguments.
      if (offsets->size() + 1 >= static_cast<size_t>(kVlnMaxChoiceArguments)) return Fail(60, c_.TokenText);
      // One-based start of the next argument. If the first takes three bytes, its comma is the
      // fourth and the entry is 5. The first argument gets no entry; the last entry, added after
      // the loop, points one past the end.
      offsets->push_back(static_cast<uint32_t>(Code().size() - start + 1));
    }
    status = Next();
  }
  if (status != 0) return status;
  arguments = Code().substr(start);
  Code().resize(start);
  if (offsets) offsets->push_back(static_cast<uint32_t>(arguments.size() + 1));
  return Next();
}

// The order of the tests is the rule for name clashes: constants and "as", external functions,
// library functions, reserved words, variables, procedures, and last tables and fields. A name
// found early hides the later meanings.
int TTokenCoder::Identifier() {
  const std::u16string name = c_.TokenText;
  if (VlnCoderSameName(name, u"NULL")) {
    VlnEmitByte(Code(), CodeByte::Null);
    return Next();
  }
  if (VlnCoderSameName(name, u"Ja") || VlnCoderSameName(name, u"True")) {
    VlnEmitIntConstant(Code(), 1);
    return Next();
  }
  if (VlnCoderSameName(name, u"Nein") || VlnCoderSameName(name, u"False")) {
    VlnEmitIntConstant(Code(), 0);
    return Next();
  }
  if (VlnCoderSameName(name, u"as")) {
    int status = Next();
    if (status != 0) return status;
    const int type = VlnTypeCodeOfName(hvWideToAnsi(c_.TokenText));
    if (c_.Token != tkIdentifier || type <= 0) return Fail(164, c_.TokenText);
    VlnEmitTaggedWord(Code(), CodeByte::AsType, static_cast<uint16_t>(type));
    return Next();
  }
  const std::string ansi = hvWideToAnsi(name);
  const int external = c_.FindExternalFunction(name);
  // An external function wins over a library function of the same name, which is then not even
  // looked up.
  const int library = external >= 0 ? -1 : VlnFindLibraryFunction(ansi);
  if (external >= 0 || library >= 0) {
    if (external >= 0) VlnEmitTaggedWord(Code(), CodeByte::External, static_cast<uint16_t>(external));
    else VlnEmitTaggedWord(Code(), CodeByte::LibraryFunction, static_cast<uint16_t>(library));
    int status = Next();
    if (status == 0 && c_.Token == CodeByte::OpenParen) status = ArgumentList();
    // Cleared because the arguments may have left a class behind; a dot directly after a function
    // call is therefore an error.
    c_.ResultClassValue = 0;
    return status;
  }
  uint8_t group = 0;
  uint8_t token = 0;
  if (VlnFindResWord(name, group, token)) {
    if (group == rgAggregate) return Aggregate(token);
    return Word(group, token, name);
  }
  auto& store = VlnVariablesOf(c_.Services());
  if (store.FindVariable(ansi) > 0) {
    int status = Variable();
    // ":=" is looked for right after the name, before Postfix runs, so an indexed element or a
    // member cannot be assigned this way.
    if (status == 0 && c_.Token == CodeByte::Assign) {
      VlnEmitByte(Code(), CodeByte::Assign);
      status = Next();
      if (status == 0) status = Simple();
    }
    return status;
  }
  const int procedure = store.FindProcedure(ansi);
  if (procedure > 0) {
    VlnEmitTaggedWord(Code(), CodeByte::Procedure, static_cast<uint16_t>(procedure));
    int status = Next();
    if (status == 0 && c_.Token == CodeByte::OpenParen) status = ArgumentList();
    return status;
  }
  int status = Next();
  // false, because a variable of this name has already been ruled out above.
  return status == 0 ? FieldOrTable(name, false) : status;
}

int TTokenCoder::Word(uint8_t group, uint8_t token, const std::u16string& name) {
  // These four words are refused with 50 as if they were unknown names.
  if (group == rgWords &&
      (token == CodeByte::Print || token == CodeByte::NLoop || token == CodeByte::ExecMacro || token == CodeByte::Fields))
    return Fail(50, name);
  if (group != 0) VlnEmitByte(Code(), group);
  VlnEmitByte(Code(), token);
  int status = Next();
  if (status != 0) return status;
  // A word's result counts as class 254, so OLE members may follow it.
  c_.ResultClassValue = 254;
  if (group == rgWords && token == CodeByte::Choice) {
    TVlnCode arguments;
    std::vector<uint32_t> offsets;
    status = BareArguments(arguments, &offsets);
    if (status != 0) return status;
    // BareArguments has cut the code back, so the last byte is again the token written above. It
    // is dropped because VlnEmitChoice builds the complete form.
    Code().pop_back();
    return VlnEmitChoice(Code(), offsets, arguments);
  }
  if (group == rgWords && token == CodeByte::Procedure) {
    // Real procedures have handles above 0, so the word 0 cannot be mistaken for one.
    VlnEmitWord(Code(), 0);
    return 0;
  }
  // A range test that depends on the order of the CodeByte values from Sel to LinkSum.
  if (group == rgWords && token >= CodeByte::Sel && token <= CodeByte::LinkSum && token != CodeByte::ExecMacro &&
      token != CodeByte::Fields) {
    // The form carries the set of tables its argument reads, so these are collected in an emptied
    // set. They are then joined with the saved one, so that the surrounding expression counts them
    // too.
    const TVlnTableSet saved = c_.TableSet;
    VlnSetClear(c_.TableSet);
    TVlnCode arguments;
    if (token == CodeByte::Sel) {
      if (c_.Token != CodeByte::OpenParen) return Fail(56, u"(");
      const size_t start = Code().size();
      status = Next();
      // Sel filters by a condition, so a comma inside it means AND; in the other forms it
      // separates arguments.
      if (status == 0) status = Condition();
      if (status != 0) return status;
      if (c_.Token != CodeByte::CloseParen) return Fail(56, u")");
      arguments = Code().substr(start);
      Code().resize(start);
      status = Next();
    } else {
      status = BareArguments(arguments, nullptr);
    }
    if (status != 0) return status;
    const TVlnTableSet collected = c_.TableSet;
    Code().pop_back();
    status = VlnEmitRecordSetForm(Code(), token, collected, arguments, false);
    c_.TableSet = saved;
    VlnSetUnion(c_.TableSet, collected);
    return status;
  }
  if (c_.Token == CodeByte::OpenParen) {
    status = ArgumentList();
    // ArgumentList has changed the class through its operands, so it is set again.
    c_.ResultClassValue = 254;
  }
  return status;
}

// Turns an aggregate call into a reference to a hidden variable. The argument is compiled into
// WorkCode, cut out and handed over with function and level, leaving just a tag and a handle in
// the expression.
int TTokenCoder::Aggregate(uint8_t token) {
  int status = Next();
  if (status != 0) return status;
  uint8_t level = 0;
  if (c_.Token == CodeByte::OpenBracket) {
    status = Next();
    if (status != 0) return status;
    if (c_.Token != tkNumber) return Fail(55, c_.TokenText);
    TVlnVariant value;
    // The level is kept in one byte, hence 0 to 255. The type is tested before Num is read, so 1.5
    // fails here with 25. Without brackets the level is 0.
    if (VlnParseNumberText(hvWideToAnsi(c_.TokenText), value) != 0 || value.VType != ValueType::Integer ||
        value.Num < 0 || value.Num > 255)
      return Fail(25, c_.TokenText);
    level = static_cast<uint8_t>(value.Num);
    status = Next();
    if (status != 0) return status;
    if (c_.Token != CodeByte::CloseBracket) return Fail(56, u"]");
    status = Next();
    if (status != 0) return status;
  }
  if (c_.Token != CodeByte::OpenParen) return Fail(56, u"(");
  const size_t start = Code().size();
  const TVlnTableSet saved = c_.TableSet;
  VlnSetClear(c_.TableSet);
  status = Next();
  if (status == 0) status = Simple();
  if (status != 0) return status;
  if (c_.Token != CodeByte::CloseParen) return Fail(56, u")");
  const TVlnCode nested = Code().substr(start);
  Code().resize(start);
  const TVlnTableSet nestedUsed = c_.TableSet;
  // Unlike in Word, the tables read by the argument are not joined to the outer set; they go to
  // the hidden variable through nestedUsed.
  c_.TableSet = saved;
  uint16_t handle = 0;
  status = VlnCoderAggregateVariable(c_, token, level, nested, nestedUsed, handle);
  if (status != 0) return status;
  VlnEmitTaggedWord(Code(), CodeByte::Variable, handle);
  // The closing parenthesis has been checked but not passed, so this step moves beyond it.
  return Next();
}

int TTokenCoder::Variable() {
  auto& store = VlnVariablesOf(c_.Services());
  const std::u16string name = c_.TokenText;
  // Also the entry for the target of an assignment, where any token may stand; one that is no
  // identifier counts as handle 0 and gives 89.
  const int handle = c_.Token == tkIdentifier ? store.FindVariable(hvWideToAnsi(name)) : 0;
  if (handle <= 0) return Fail(89, name);
  const int status = names_.Variable(name, Code(), c_.TableSet);
  // A positive status means the name was not resolved and becomes 89; negative ones are passed on
  // with the ErrorText already set.
  if (status != 0) return status < 0 ? status : Fail(89, name);
  return Next();
}

int TTokenCoder::FieldOrTable(const std::u16string& first, bool tryVariable) {
  // The scanner has moved past the first name; gather the dotted names.
  std::u16string path = first;
  int status = 0;
  while (status == 0 && c_.Token == CodeByte::Dot) {
    const Mark mark = Save();
    status = Next();
    if (status != 0) return status;
    if (c_.Token != tkIdentifier) {
      // The dot is handed back when no name follows, so that Postfix can judge it. Nothing is
      // written while the path is gathered, so no code is lost.
      Restore(mark);
      break;
    }
    path += u'.';
    path += c_.TokenText;
    status = Next();
  }
  if (status != 0) return status;
  // A single name is tried as a table first and as a field afterwards; a dotted path can only be a
  // field.
  if (path == first) {
    const int slot = names_.Table(first);
    if (slot > 0) {
      VlnEmitTableReference(Code(), static_cast<uint8_t>(slot));
      VlnSetInclude(c_.TableSet, slot);
      return 0;
    }
  }
  status = names_.Field(path, Code(), c_.TableSet);
  if (status == 0) return 0;
  // The numbers of the name lookup are translated here: 25 becomes 144 and 14 becomes 50, both
  // with the whole path as argument.
  if (status == -25) return Fail(144, path);
  if (status == -14) return Fail(50, path);
  if (status < 0) return status;
  if (tryVariable && path == first) {
    status = names_.Variable(first, Code(), c_.TableSet);
    if (status <= 0) return status;
  }
  // By now the name is unknown: a single name ends with 14 and a dotted path with 50.
  if (c_.CurrentTable == 0 || path != first) return Fail(path == first ? 14 : 50, path);
  return Fail(14, path);
}

}  // namespace

int TVlnCoreCoder::CodeExpression() { return TTokenCoder(*this).Condition(); }
int TVlnCoreCoder::CodeSimpleExpression() { return TTokenCoder(*this).Simple(); }
int TVlnCoreCoder::CodeVariable() { return TTokenCoder(*this).Variable(); }

namespace {
// The methods above just return a status and set ErrorText. This records the failure with position
// and source text, so it belongs to the outermost call; success leaves the recorded error state
// untouched.
int Report(TVlnCoder& coder, int status) {
  if (status != 0) coder.SetErrorAt(-status, coder.ErrorText, coder.Position, coder.SourceText);
  return status;
}
}  // namespace

int VlnCodeCondition(TVlnCoder& coder) { return Report(coder, coder.CodeExpression()); }

int VlnCodeSimpleExpression(TVlnCoder& coder) { return Report(coder, coder.CodeSimpleExpression()); }

// Compiles "variable := value". CodeVariable takes a bare variable name without index or member,
// and the right side is a simple expression, so a comparison sign after it is left unread for the
// caller.
int VlnCodeAssignment(TVlnCoder& coder) {
  int status = coder.CodeVariable();
  if (status == 0) {
    if (coder.Token != CodeByte::Assign) {
      coder.ErrorText = u":=";
      status = -56;
    } else {
      VlnEmitByte(coder.WorkCode, CodeByte::Assign);
      status = VlnScanToken(coder);
      if (status == 0) status = coder.CodeSimpleExpression();
    }
  }
  return Report(coder, status);
}
