/* The application's road into the language: plain functions over session
 * numbers that compile, load and run programs, evaluate texts, drive the
 * debugger and install the print, render, font and debug hooks.
 *
 * Invariants:
 * - The header is plain C: fixed-width integers, zero-terminated 8-bit
 *   texts (Windows-1252), zero-terminated UTF-16 texts as uint16_t arrays.
 * - Every function returns a status or a count; no exception crosses it.
 *   An exception inside is recorded in the session's services as engine
 *   error 123 with its message and answered with kVlnFlatException.
 * - Every function with a session argument checks it first: a number that
 *   names no active session gives kVlnFlatInvalidSession.
 * - Hooks are process-wide and stay installed until replaced; a null hook
 *   is simply not called.
 */
#ifndef VLN_FLAT_COMPILER_H
#define VLN_FLAT_COMPILER_H

#include <stdint.h>

/* VlnGetLastError and VlnGetLastErrorText read the session's last error. */
#include "engine/relations/session/VlnLastError.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses. */
#define kVlnFlatOk 0
#define kVlnFlatUnknownModule (-3)
#define kVlnFlatEvaluationFailed (-7)
#define kVlnFlatUnknownBreakpointModule (-20)
#define kVlnFlatUnknownProcedure (-43)
#define kVlnFlatWriteFailed (-54)
#define kVlnFlatCompileFailed (-61)
#define kVlnFlatRunFailed (-62)
#define kVlnFlatRegisterFailed (-100)
#define kVlnFlatInvalidTableHandle (-101)
#define kVlnFlatException (-102)
#define kVlnFlatBufferTooSmall (-103)
#define kVlnFlatInvalidSession (-105)
#define kVlnFlatInvalidObject (-203)

/* A table handle list is an array of cursor handles of the engine's cursor
 * table with its count; entry 0 names the table that becomes the current
 * table.  A null list means no tables; a list that is empty or names a
 * handle that is no open cursor of the session gives
 * kVlnFlatInvalidTableHandle.  Before the text runs, the session's accessor
 * of each listed cursor's table takes the cursor's position, order and
 * keys. */

/* Host classes: the language calls the callback for a member of one of
 * its objects with the object handle, the access kind (233 property read,
 * 235 method call or property write), the member number, the execute flag
 * and the argument frame; negative answers are failures. */
struct TUserStackBuilder;
typedef int32_t (*TVlnHostClassCallback)(int32_t objectHandle, int32_t kind, int32_t member, int32_t execute,
                                         struct TUserStackBuilder* frame);
/* One member of a class: its name, parameter text, description and the
 * caller's data. */
typedef void (*TVlnMemberCallback)(const char* name, const char* parameters, const char* description,
                                   void* userData);

/* Hooks.  Print hooks answer 0 to let the output go on. */
typedef int16_t (*TVlnPrintHook)(void);
typedef void (*TVlnResolutionHook)(int32_t* x, int32_t* y);
typedef void (*TVlnSheetSizeHook)(int32_t* width, int32_t* height);
typedef void (*TVlnTextOutHook)(int32_t x, int32_t y, const uint16_t* text);
typedef void (*TVlnCharMetricsHook)(int32_t* width, int32_t* height);
typedef void (*TVlnTextExtentHook)(const uint16_t* text, int32_t n, int32_t* width, int32_t* height);
typedef void (*TVlnMoveToHook)(int32_t x, int32_t y);
typedef void (*TVlnLineToHook)(int32_t x, int32_t y);
typedef void (*TVlnDrawImageHook)(const void* data, int32_t size, int32_t pictureCode, int32_t x, int32_t y,
                                  int32_t width, int32_t height);
typedef void (*TVlnFontStyleHook)(int32_t on);
typedef void (*TVlnSetFontHook)(const char* name, int32_t size, int32_t italic, int32_t bold, int32_t underline);
/* Called with 1 when the program pauses, then with 0 while it stays paused;
 * the hook ends the pause with one of the debugger commands below. */
typedef void (*TVlnDebugHook)(int32_t firstCall);

/* Compiling and loading. */
/* Compiles a job (".job", ".txt") or module source into its program file
 * beside it (".DBJ" or ".PRG"); with a table handle (a cursor of the
 * session, 0 none) the names of that table's columns are known while it
 * compiles.  0, kVlnFlatCompileFailed, or kVlnFlatInvalidTableHandle for a
 * handle that is no open cursor of the session. */
int16_t VlnCompileFile(int32_t session, const char* fileName, int16_t tableHandle);
int16_t VlnCompileProject(int32_t session, const char* modules, const char* tables, const char* classes,
                          const char* searchPaths, const char* outputFile, int32_t debug);
/* The number of the first compile error (0 when none), its line, column and
 * file name (at most max characters, always terminated). */
int16_t VlnGetCompileError(int32_t session, int16_t* line, int16_t* column, char* fileName, int32_t max);
int16_t VlnLoadProgram(int32_t session, const char* fileName);
int16_t VlnUnloadProgram(int32_t session);
/* One folder per line. */
int16_t VlnSetSearchPaths(int32_t session, const char* paths);
int16_t VlnFreeCompiler(int32_t session);
/* Comma-separated module names (quotes allowed, default extension ".mod")
 * whose declarations become visible to texts compiled later, in place of
 * the ones visible before; kVlnFlatUnknownModule (engine error 20 with the
 * name) for a module the program does not have. */
int16_t VlnSetUsedModules(int32_t session, const char* modules);
/* Compiles the text as the program "_DynamicModule.mod" (not written; the
 * session's program is replaced by it): the class id of the last compiled
 * expression (0 when it is no object), also when the only error lies at the
 * end of the last line (an expression still being typed); else
 * kVlnFlatCompileFailed. */
int32_t VlnGetExpressionClass(int32_t session, const char* text, int32_t job, const char* searchPaths);

/* Running and evaluating. */
/* Runs the loaded program; its text lines go to the print hooks and the
 * text-out render hook.  pauseAtStart breaks at the first line. */
int16_t VlnRunProgram(int32_t session, int32_t pauseAtStart);
/* Output modes of VlnRunJob. */
#define kVlnOutputModeHooks 1
#define kVlnOutputModeHtml 4
/* Runs the job, report or module of the loaded program that the module
 * file name names (a folder before the name is ignored; nothing runs when
 * the program has no such module) for the cursor's table, in a database
 * context of the cursor's session with that table current.  With the
 * marked flag the table's records there start from the cursor's order,
 * current record and marks, and the marks as the run left them go back to
 * the cursor.  The print output goes through the hooks (mode 1) or into
 * the HTML file named by outputFile (mode 4).  0; kVlnFlatRunFailed for a
 * run error (in the session's services: a refused output file is its
 * engine error with an empty text); kVlnFlatException for an exception;
 * kVlnFlatInvalidTableHandle, without running anything, for a handle that
 * is no open cursor. */
int16_t VlnRunJob(int16_t cursor, const char* jobModule, const char* outputFile, uint8_t outputMode, uint8_t marked,
                  int32_t pauseAtStart);
/* Evaluates the counted text (32-bit length, then the bytes) as a
 * condition in the class of the self object (0: none) for the listed
 * tables' records: 0 when it holds, 1 when it does not, minus the error
 * number on error; an empty text holds. */
int16_t VlnEvaluateText(int32_t session, int32_t self, const int16_t* tableHandles, int32_t handleCount,
                        const uint8_t* countedText);
/* Compiles the wide text as statements for the self object's class and
 * runs them: 0, or kVlnFlatEvaluationFailed when the run fails (its error
 * stays in the session's services); a text that does not compile reports
 * its error there too and gives the error number (positive). */
int16_t VlnExecuteText(int32_t session, int32_t self, const int16_t* tableHandles, int32_t handleCount,
                       const uint16_t* text, int32_t debugMode);
/* Evaluates the counted text as an expression and stores the value as one
 * record field in the buffer of bufferSize bytes: integers, reals, times,
 * dates and timestamps in their engine field type with its size plus a
 * null-flag byte, everything else as a wide string (engine type 18: the
 * UTF-16 text and a terminating zero).  The result is the field type;
 * kVlnFlatEvaluationFailed when the evaluation fails,
 * kVlnFlatBufferTooSmall when the field does not fit. */
int16_t VlnEvaluateToRecord(int32_t session, int32_t self, const int16_t* tableHandles, int32_t handleCount,
                            const uint8_t* countedText, uint8_t* fieldBuffer, int32_t bufferSize, int32_t* size,
                            uint8_t* isNull);
/* Copies the position of the session's accessor of the cursor's table
 * into the cursor (order and keys too with the flag), then into every
 * cursor linked below one already synchronised; kVlnFlatInvalidTableHandle
 * for a handle that is no open cursor. */
int16_t VlnSyncCompilerCursor(int32_t cursor, int32_t withOrder);
/* The other way: the accessor of each listed cursor's table in the language
 * context of the cursor's session takes the cursor's position, order and
 * keys (an edit of the cursor's record too).  The list is checked whole
 * first: kVlnFlatInvalidTableHandle, and nothing changes, when a handle
 * names no open cursor of a session with a language. */
int16_t VlnSyncTableHandles(const int16_t* tableHandles, int32_t handleCount);
int16_t VlnAbortProgram(int32_t session);
/* 1 when the session's last run of the language was stopped (a user break,
 * the debugger's stop or VlnAbortProgram) and ended without an error of
 * its own; 0 otherwise. */
int16_t VlnProgramStopped(int32_t session);
/* Where the error that ended the session's last run stands: its module file
 * name (at most max characters; empty when the failing line belongs to no
 * module of the program or the program has no line markers) and its line in
 * that module (0 then); 0. */
int16_t VlnGetRunErrorPosition(int32_t session, char* moduleName, int32_t max, int32_t* line);

/* Debugger. */
int16_t VlnDebugPause(int32_t session);
int16_t VlnDebugStepInto(int32_t session);
int16_t VlnDebugStepOver(int32_t session);
int16_t VlnDebugStop(int32_t session);
int16_t VlnDebugRun(int32_t session);
int16_t VlnAddBreakpoint(int32_t session, const char* moduleFile, int32_t line);
int16_t VlnRemoveBreakpoint(int32_t session, const char* moduleFile, int32_t line);
int32_t VlnGetBreakpointCount(int32_t session, const char* moduleFile);
int32_t VlnGetBreakpoints(int32_t session, const char* moduleFile, int32_t* lines, int32_t max);
int16_t VlnGetCurrentPosition(int32_t session, char* moduleName, int32_t max, int32_t* line);

/* Variables of the program, 1 the most recently declared: name and value
 * as text (at most max characters each); an array shows as "n items",
 * a text value in double quotes.  0, kVlnFlatUnknownProcedure for an index
 * out of range, or the store's negated error. */
int32_t VlnGetVariableCount(int32_t session);
int16_t VlnGetVariable(int32_t session, int32_t index, char* name, int32_t maxName, char* value, int32_t maxValue);

/* Procedures.  With a module file name: that module's procedures without
 * parameters (the ones a user can start); with an empty name: every
 * procedure of the program.  kVlnFlatUnknownModule for a module the
 * program does not have. */
int32_t VlnGetProcedureCount(int32_t session, const char* moduleFile);
/* The procedure number of the n-th procedure (from 1) counted as above;
 * kVlnFlatUnknownProcedure when there is none. */
int32_t VlnFindProcedure(int32_t session, const char* moduleFile, int32_t n);
/* The name or the parameter signature (at most max characters); the
 * result is the text's full length, kVlnFlatUnknownProcedure for a number
 * out of range. */
int32_t VlnGetProcedureName(int32_t session, int32_t procedure, char* name, int32_t max);
int32_t VlnGetProcedureParams(int32_t session, int32_t procedure, char* params, int32_t max);

/* Objects and classes. */
/* A new object of the class (id 1000 or more): its handle; else engine
 * error 132 with the name and kVlnFlatUnknownProcedure. */
int32_t VlnCreateObject(int32_t session, const char* className);
/* kVlnFlatInvalidObject when the handle names no object. */
int16_t VlnFreeObject(int32_t session, int32_t object);
/* The object's class id; else engine error 133 and kVlnFlatInvalidObject. */
int32_t VlnGetObjectClass(int32_t session, int32_t object);
/* Registers a host class described by count member descriptors of 642
 * bytes each: its class id; kVlnFlatUnknownProcedure for a descriptor that
 * does not convert, kVlnFlatInvalidObject when the class cannot be made or
 * its name is taken, kVlnFlatRegisterFailed for an engine exception (its
 * number recorded). */
int32_t VlnRegisterExternalClass(int32_t session, const char* className, const char* ancestorName, int32_t count,
                                 const uint8_t* descriptors, TVlnHostClassCallback callback);
int16_t VlnUnregisterClass(int32_t session, const char* className);
/* Calls the callback once per member of the class and its ancestors (the
 * session argument is not used). */
int16_t VlnEnumerateMembers(int32_t session, int32_t classId, TVlnMemberCallback callback, void* userData);

/* Hooks (process-wide). */
void VlnSetPrintHooks(TVlnPrintHook beginDocument, TVlnPrintHook beginPage, TVlnPrintHook endPage,
                      TVlnPrintHook endDocument);
void VlnSetRenderHooks(TVlnResolutionHook resolution, TVlnSheetSizeHook sheetSize, TVlnTextOutHook textOut,
                       TVlnCharMetricsHook charMetrics, TVlnTextExtentHook textExtent, TVlnMoveToHook moveTo,
                       TVlnLineToHook lineTo, TVlnDrawImageHook drawImage);
void VlnSetFontHooks(TVlnFontStyleHook bold, TVlnFontStyleHook italic, TVlnSetFontHook setFont);
void VlnSetDebugHook(TVlnDebugHook hook);

#ifdef __cplusplus
}
#endif

#endif
