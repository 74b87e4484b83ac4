// Control structures: if/elsif/else, while, repeat/until, for/next and
// try/except/finally, each one entry of the block stack while it is open.
//
// Jumps to the end of an if block are chained through their own distance
// fields: each holds the position of the previous chain member (0 ends the
// chain) until "end" patches them all.  The stack holds at most 42 blocks;
// one more is refused with error 60 before anything is written.
#include "language/compiler/VlnCompiler.h"
#include "language/compiler/VlnCompilerText.h"

namespace {

// Compiles block keywords in one pass, so a forward jump is written before its target is known and
// patched later. CompileBlockStatement works on the innermost entry of blocks_: an opening keyword
// pushes one through OpenBlock, a middle keyword redirects its jumps, and a closing one patches
// what is pending and pops it. Placeholder holds the distance field still waiting for a target,
// LoopStart the position a loop returns to. "for" goes to CompileFor, which builds its increment
// and test as source text. Failures travel back as a nonzero status from Fail.
const char16_t* KeywordName(uint8_t token) {
  switch (token) {
    case stkUntil: return u"until";
    case stkElsIf: return u"elsif";
    case stkEnd: return u"end";
    case stkExcept: return u"except";
    case stkFinally: return u"finally";
    case stkNext: return u"next";
    case stkElse: return u"else";
    default: return u"";
  }
}

}  // namespace

// Names a block by its current Token, which changes as the block advances: an if block is
// "if..end" until "else" makes it "..else..end". Error 97 shows this name when a procedure head or
// "endproc" meets an open block.
std::u16string TVlnCompiler::BlockName(uint8_t token) {
  switch (token) {
    case stkIf: return u"if..end";
    case stkWhile: return u"while..end";
    case stkElse: return u"..else..end";
    case stkFinally: return u"..finally..end";
    case stkExcept: return u"..except..end";
    case stkRepeat: return u"repeat..until";
    case stkFor: return u"for..next";
    case stkTry: return u"try..except";
    default: return u"<unknown block>";
  }
}

// On success block points into blocks_ and is valid only until the next push or pop; on failure it
// is left unchanged.
int TVlnCompiler::OpenBlock(uint8_t token, int32_t column, TVlnOpenBlock*& block) {
  if (blocks_.size() >= static_cast<size_t>(kVlnMaxOpenBlocks)) return Fail(60, u"", column);
  blocks_.push_back({});
  block = &blocks_.back();
  block->Token = token;
  return 0;
}

int TVlnCompiler::CompileBlockStatement(uint8_t token, const std::string& argument, int32_t keywordColumn,
                                        int32_t argumentColumn) {
  // A condition compiled, checked and emitted as sopCondition.
  const auto condition = [&]() -> int {
    TVlnCode code;
    if (const int status = CompileExpression(argument, argumentColumn, code); status != 0) return status;
    if (const int status = CheckCode(code, argumentColumn); status != 0) return status;
    return Emit(code_.EmitWithString(sopCondition, code), keywordColumn);
  };
  // A sopJump linked into the block's chain of jumps to its end.
  const auto chainedJump = [&](TVlnOpenBlock& block) -> int {
    int32_t field = 0;
    if (const int status = Emit(code_.EmitJump(sopJump, field), keywordColumn); status != 0) return status;
    // The new field stores the old chain head, then becomes the head. With fields at 40 and then
    // 90, 90 holds 40, 40 holds 0 and EndChain is 90.
    code_.PatchInt32(field, block.EndChain);
    block.EndChain = field;
    return 0;
  };
  const auto patchChain = [&](TVlnOpenBlock& block) {
    int32_t field = block.EndChain;
    while (field != 0) {
      int32_t next = 0;
      // The link must be read before PatchJump overwrites the same field with the distance, or the
      // rest of the chain would be lost.
      code_.CodeInt32At(field, next);
      code_.PatchJump(field, code_.Position());
      field = next;
    }
    block.EndChain = 0;
  };
  // Null means that the keyword does not fit the innermost block, or that this block is
  // Conditional; callers report it as error 82.
  const auto innermost = [&](uint8_t expected) -> TVlnOpenBlock* {
    if (blocks_.empty() || blocks_.back().Token != expected || blocks_.back().Conditional) return nullptr;
    return &blocks_.back();
  };
  int status = 0;
  TVlnOpenBlock* block = nullptr;
  switch (token) {
    case stkIf:
    case stkWhile: {
      // Taken before the condition is emitted, so that the jump back of a while loop evaluates the
      // condition again.
      const int32_t loopStart = code_.Position();
      if ((status = condition()) != 0) return status;
      if ((status = OpenBlock(token, keywordColumn, block)) != 0) return status;
      block->LoopStart = loopStart;
      return Emit(code_.EmitJump(sopJumpIfFalse, block->Placeholder), keywordColumn);
    }
    case stkElsIf: {
      if (!(block = innermost(stkIf))) return Fail(82, KeywordName(token), keywordColumn);
      // This jump ends the branch before it, so a branch that ran skips the rest. The old false
      // jump is patched only afterwards and so lands on the new condition, whose own false jump
      // takes over Placeholder.
      if ((status = chainedJump(*block)) != 0) return status;
      code_.PatchJump(block->Placeholder, code_.Position());
      if ((status = condition()) != 0) return status;
      return Emit(code_.EmitJump(sopJumpIfFalse, block->Placeholder), keywordColumn);
    }
    case stkElse: {
      if (!(block = innermost(stkIf))) return Fail(82, KeywordName(token), keywordColumn);
      if ((status = chainedJump(*block)) != 0) return status;
      code_.PatchJump(block->Placeholder, code_.Position());
      block->Placeholder = 0;
      block->Token = stkElse;
      return 0;
    }
    case stkEnd: {
      if (blocks_.empty() || blocks_.back().Conditional) return Fail(82, KeywordName(token), keywordColumn);
      block = &blocks_.back();
      switch (block->Token) {
        case stkIf:
          code_.PatchJump(block->Placeholder, code_.Position());
          patchChain(*block);
          break;
        case stkElse:
          patchChain(*block);
          break;
        case stkWhile: {
          int32_t back = 0;
          // The jump back comes first, so that the exit patched below lands behind it and leaves
          // the loop.
          if ((status = Emit(code_.EmitJump(sopJump, back), keywordColumn)) != 0) return status;
          code_.PatchJump(back, block->LoopStart);
          code_.PatchJump(block->Placeholder, code_.Position());
          break;
        }
        case stkExcept:
          code_.PatchJump(block->Placeholder, code_.Position());
          break;
        case stkFinally:
          break;
        default:
          return Fail(82, KeywordName(token), keywordColumn);
      }
      blocks_.pop_back();
      return 0;
    }
    case stkRepeat:
      if ((status = OpenBlock(token, keywordColumn, block)) != 0) return status;
      // The loop returns to its body, not to a test, so the body runs at least once before "until"
      // evaluates the condition.
      block->LoopStart = code_.Position();
      return 0;
    case stkUntil: {
      if (!(block = innermost(stkRepeat))) return Fail(82, KeywordName(token), keywordColumn);
      const int32_t loopStart = block->LoopStart;
      if ((status = condition()) != 0) return status;
      int32_t back = 0;
      if ((status = Emit(code_.EmitJump(sopJumpIfFalse, back), keywordColumn)) != 0) return status;
      code_.PatchJump(back, loopStart);
      blocks_.pop_back();
      return 0;
    }
    case stkFor:
      return CompileFor(argument, argumentColumn);
    case stkNext: {
      if (!(block = innermost(stkFor))) return Fail(82, KeywordName(token), keywordColumn);
      int32_t back = 0;
      if ((status = Emit(code_.EmitJump(sopJump, back), keywordColumn)) != 0) return status;
      // LoopStart of a for block is the increment, which runs on into the test.
      code_.PatchJump(back, block->LoopStart);
      code_.PatchJump(block->Placeholder, code_.Position());
      blocks_.pop_back();
      return 0;
    }
    case stkTry:
      if ((status = OpenBlock(token, keywordColumn, block)) != 0) return status;
      return Emit(code_.EmitJump(sopTry, block->Placeholder), keywordColumn);
    case stkExcept: {
      if (!(block = innermost(stkTry))) return Fail(82, KeywordName(token), keywordColumn);
      // The normal path ends the try and jumps over the handler. The sopTry field is patched after
      // that jump, so the handler starts right behind it; Placeholder then passes to the jump
      // itself.
      if ((status = Emit(code_.EmitOpcode(sopEndTry), keywordColumn)) != 0) return status;
      int32_t overHandler = 0;
      if ((status = Emit(code_.EmitJump(sopJump, overHandler), keywordColumn)) != 0) return status;
      code_.PatchJump(block->Placeholder, code_.Position());
      block->Placeholder = overHandler;
      block->Token = stkExcept;
      return 0;
    }
    case stkFinally: {
      if (!(block = innermost(stkExcept))) return Fail(82, KeywordName(token), keywordColumn);
      // The jump over the handler lands here and the handler runs on into here, so both paths
      // reach the finally code and "end" has nothing left to patch.
      code_.PatchJump(block->Placeholder, code_.Position());
      block->Placeholder = 0;
      block->Token = stkFinally;
      return 0;
    }
    default:
      return Fail(82, u"", keywordColumn);
  }
}

// Emits start, a jump over the increment, increment, test and exit jump. "i := 1 to 10" evaluates
// "i := 1", then tests "i <= 10" before the first pass, so the body may run zero times. The end
// value is part of the test and is evaluated again on each pass.
int TVlnCompiler::CompileFor(const std::string& argument, int32_t column) {
  size_t nameEnd = 0;
  while (nameEnd < argument.size() && (VlnIsWordChar(argument[nameEnd]) || argument[nameEnd] == '.')) ++nameEnd;
  if (nameEnd == 0) return Fail(89, u"", column);
  const std::string variable = argument.substr(0, nameEnd);
  const size_t to = VlnFindWord(argument, "to", nameEnd);
  if (to == std::string::npos) return Fail(56, u"to", column + static_cast<int32_t>(argument.size()));
  const std::string startAssignment = VlnTrimBlanks(argument.substr(0, to));
  const std::string endValue = VlnTrimBlanks(argument.substr(to + 2));
  const int32_t endColumn = column + static_cast<int32_t>(argument.find(endValue, to + 2));
  const auto compileChecked = [&](const std::string& text, int32_t at, TVlnCode& code) -> int {
    if (const int status = CompileExpression(text, at, code); status != 0) return status;
    return CheckCode(code, at);
  };
  TVlnCode start, increment, test;
  if (const int status = compileChecked(startAssignment, column, start); status != 0) return status;
  if (const int status = compileChecked(variable + " := " + variable + " + 1", column, increment); status != 0)
    return status;
  if (endValue.empty()) return Fail(25, u"", endColumn);
  // The test puts the name and " <= " before the end value, so the column moves back by nameEnd +
  // 4 to keep error positions right. For "i := 1 to 10" at column 5, endColumn is 15 and the test
  // gets column 10; its "10" at offset 5 is at 15 again.
  if (const int status = compileChecked(variable + " <= " + endValue, endColumn - static_cast<int32_t>(nameEnd) - 4,
                                        test);
      status != 0)
    return status;
  TVlnOpenBlock* block = nullptr;
  if (const int status = OpenBlock(stkFor, column, block); status != 0) return status;
  int32_t overIncrement = 0;
  int status;
  if ((status = Emit(code_.EmitWithString(sopEvaluate, start), column)) != 0) return status;
  if ((status = Emit(code_.EmitJump(sopJump, overIncrement), column)) != 0) return status;
  block->LoopStart = code_.Position();
  if ((status = Emit(code_.EmitWithString(sopEvaluate, increment), column)) != 0) return status;
  code_.PatchJump(overIncrement, code_.Position());
  if ((status = Emit(code_.EmitWithString(sopCondition, test), column)) != 0) return status;
  return Emit(code_.EmitJump(sopJumpIfFalse, block->Placeholder), column);
}
