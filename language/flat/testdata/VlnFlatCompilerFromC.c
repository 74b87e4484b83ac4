/* A C program over the flat compiler interface: the header compiles as C
 * (C99, pedantic) and the functions link from C.  Without a session list
 * every session number is refused with its status, every out buffer stays
 * as it was, and the hooks install and remove.  Exit status 0 on success,
 * else the number of the failed check. */
#include <stdio.h>
#include <string.h>

#include "language/flat/VlnFlatCompiler.h"

/* One stub fills all four print hook slots below, so those slots must share this signature. */
static int16_t Begin(void) { return 0; }
/* The stub's parameter types are part of the check: C must accept it as a text hook without a
   cast. The void casts only quiet warnings about unused parameters. */
static void Text(int32_t x, int32_t y, const uint16_t* text) {
  (void)x;
  (void)y;
  (void)text;
}
static void Paused(int32_t firstCall) { (void)firstCall; }
/* The struct keyword before the frame type is needed in C, where a tag alone is no type name. */
static int32_t Host(int32_t object, int32_t kind, int32_t member, int32_t execute, struct TUserStackBuilder* frame) {
  (void)object;
  (void)kind;
  (void)member;
  (void)execute;
  (void)frame;
  return 0;
}
static void Member(const char* name, const char* parameters, const char* description, void* userData) {
  (void)name;
  (void)parameters;
  (void)description;
  (void)userData;
}

int main(void) {
  /* Start values that are not zero, so that a refused call which clears its out buffer is noticed
     as well as one that fills it. */
  int16_t line = 7, column = 7;
  char name[8] = "keep";
  int32_t lines[2] = {5, 5};
  int32_t at = 9;
  const uint16_t wide[] = {'x', 0};
  /* A counted text: the length 1 in four bytes, low byte first, then the character without a
     terminator. */
  const uint8_t counted[] = {1, 0, 0, 0, 'x'};
  /* The 22 entries below fit the 24 places; nothing checks n, so raise the size before adding more
     than two. */
  struct {
    const char* what;
    int32_t status;
  } cases[24];
  uint8_t field[16];
  int32_t size = 3;
  uint8_t isNull = 7;
  const int16_t handles[1] = {1};
  int n = 0, i;
  /* The increment sits in the second assignment, so that the name and the status land in the same
     entry. */
  cases[n].what = "compile file"; cases[n++].status = VlnCompileFile(1, "a.mod", 0);
  cases[n].what = "compile project"; cases[n++].status = VlnCompileProject(1, "a.mod", "", "", "", "a.PRG", 1);
  cases[n].what = "compile error"; cases[n++].status = VlnGetCompileError(1, &line, &column, name, 7);
  cases[n].what = "load"; cases[n++].status = VlnLoadProgram(1, "a.PRG");
  cases[n].what = "unload"; cases[n++].status = VlnUnloadProgram(1);
  cases[n].what = "run"; cases[n++].status = VlnRunProgram(1, 0);
  cases[n].what = "evaluate"; cases[n++].status = VlnEvaluateText(1, 0, NULL, 0, counted);
  cases[n].what = "execute"; cases[n++].status = VlnExecuteText(1, 0, NULL, 0, wide, 0);
  cases[n].what = "abort"; cases[n++].status = VlnAbortProgram(1);
  cases[n].what = "breakpoint"; cases[n++].status = VlnAddBreakpoint(1, "a.mod", 1);
  cases[n].what = "breakpoints"; cases[n++].status = VlnGetBreakpoints(1, "a.mod", lines, 2);
  cases[n].what = "position"; cases[n++].status = VlnGetCurrentPosition(1, name, 7, &at);
  cases[n].what = "run error"; cases[n++].status = VlnGetRunErrorPosition(1, name, 7, &at);
  cases[n].what = "step"; cases[n++].status = VlnDebugStepInto(1);
  cases[n].what = "used modules"; cases[n++].status = VlnSetUsedModules(1, "a, 'b c'");
  cases[n].what = "expression class"; cases[n++].status = VlnGetExpressionClass(1, "x.", 0, "");
  cases[n].what = "to record"; cases[n++].status = VlnEvaluateToRecord(1, 0, handles, 1, counted, field, 16, &size, &isNull);
  cases[n].what = "create object"; cases[n++].status = VlnCreateObject(1, "Thing");
  cases[n].what = "object class"; cases[n++].status = VlnGetObjectClass(1, 1);
  cases[n].what = "free object"; cases[n++].status = VlnFreeObject(1, 1);
  cases[n].what = "register class"; cases[n++].status = VlnRegisterExternalClass(1, "Thing", "", 0, NULL, Host);
  cases[n].what = "free"; cases[n++].status = VlnFreeCompiler(1);
  /* The first mismatch ends the program with its place counted from 1: a wrong status from "load",
     at index 3, exits with 4. */
  for (i = 0; i < n; ++i) {
    if (cases[i].status != kVlnFlatInvalidSession) {
      fprintf(stderr, "%s: %d\n", cases[i].what, (int)cases[i].status);
      return i + 1;
    }
  }
  /* These calls answer with another status, so they stay out of the table; their exit numbers from
     95 up cannot meet the loop's. */
  if (VlnSyncCompilerCursor(1, 1) != kVlnFlatInvalidTableHandle) return 99;
  if (VlnSyncTableHandles(handles, 1) != kVlnFlatInvalidTableHandle) return 95;
  if (VlnRunJob(1, "job.job", "", kVlnOutputModeHtml, 1, 0) != kVlnFlatInvalidTableHandle) return 96;
  if (VlnEnumerateMembers(0, 999, Member, NULL) != kVlnFlatOk) return 98;
  /* Only the "to record" call received these two, so 97 points straight at it. */
  if (size != 3 || isNull != 7) return 97;
  if (line != 7 || column != 7 || strcmp(name, "keep") != 0 || lines[0] != 5 || at != 9) return 100;
  /* The setters' results are not looked at; linking and returning is the check. Passing NULL
     afterwards leaves no stub installed. */
  VlnSetPrintHooks(Begin, Begin, Begin, Begin);
  VlnSetRenderHooks(NULL, NULL, Text, NULL, NULL, NULL, NULL, NULL);
  VlnSetFontHooks(NULL, NULL, NULL);
  VlnSetDebugHook(Paused);
  VlnSetPrintHooks(NULL, NULL, NULL, NULL);
  VlnSetRenderHooks(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
  VlnSetDebugHook(NULL);
  return 0;
}
