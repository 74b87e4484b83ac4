// The group and token numbers of the built-in words, named, so that the
// coder, the decoder and the solver's built-in groups dispatch on them
// without magic numbers.
//
// The numbers are part of every stored expression code and compiled
// program: they must never change.  A word of group 0 is written without a
// group byte, so its token is the expression-code byte itself; a word of a
// function group is written as the group byte followed by the token.
// Synonyms (the English and the German word, or two spellings) share one
// token; each constant is named after the English word.  The few codes that
// the solver serves but no word compiles to are listed with their group and
// marked as such.
#pragma once

#include <cstdint>

enum TVlnResGroup : uint8_t {
  rgWords = 0,        // operators, keywords and special forms
  rgDateTime = 200,   // date and time
  rgString = 201,     // strings, files, directories, CGI output
  rgMath = 202,       // mathematics and conversions
  rgTable = 203,      // tables and records
  rgTextFile = 204,   // text files
  rgSearch = 206,     // string search and trimming
  rgMisc = 207,       // miscellaneous
  rgFont = 209,       // font switches
  rgAggregate = 227,  // aggregates
};

// Group 0.
enum TVlnWordToken : uint8_t {
  wtAnd = 44,        // "and", "und"
  wtHL = 73,
  wtVL = 74,
  wtEVL = 75,
  wtVX = 76,
  wtCForm = 88,      // "C_Form"
  wtLForm = 89,      // "L_Form"
  wtRForm = 90,      // "R_Form"
  wtOr = 92,         // "or", "Oder"
  wtNot = 126,       // "not", "Nicht"
  wtFrom = 127,      // "From", "von": start of a range test
  wtLess = 128,      // "Less", "Kleiner"
  wtUpto = 129,      // "upto", "bis": less or equal, end of a range test
  wtEqual = 130,     // "Equal", "ist"
  wtNotEqual = 131,  // "Not_Equal", "ungleich"
  wtAb = 132,        // "Ab": greater or equal
  wtGreater = 133,   // "Greater", "Größer"
  wtHas = 134,       // "Has", "Hat", "Enthält"
  wtLike = 135,      // "Like", "wie"
  wtSimilar = 136,   // "similar", "Ähnlich"
  wtIn = 138,
  wtMod = 153,
  wtDiv = 154,
  wtPrint = 210,
  wtAlles = 211,     // "Alles": everything
  wtChoice = 213,    // "Choice", "XWert"
  wtNLoop = 215,
  wtSel = 216,
  wtLoopRecs = 217,  // "LoopRecs", "Link"
  wtExists = 218,    // "Exists", "Sub", "EsGibt"
  wtCountRecs = 219, // "CountRecs", "LinkCount"
  wtExecMacro = 220,
  wtFields = 221,
  wtSumRecs = 222,   // "SumRecs", "LinkSum"
  wtDefault = 223,
};

// Group 200.
enum TVlnDateTimeToken : uint8_t {
  dtDay = 1,  // "Day", "Tag"
  dtMonth = 2,
  dtYear = 3,
  dtTimeStr = 4,
  dtDateStr = 5,
  dtDayOfWeek = 6,
  dtWeek = 7,
  dtDateTimeStr = 8,
  dtDateTimeVal = 9,
  dtHour = 10,
  dtMinute = 11,
  dtSecond = 12,
  dtMillisecond = 13,
  dtIntervalBound = 14,
  dtCombineDateTime = 15,
  dtWeekDayNo = 16,
  dtMakeDate = 17,
  dtMakeTime = 18,
  dtMakeDateTime = 19,
};

// Group 201.
enum TVlnStringToken : uint8_t {
  stSoundex = 1,
  stUpper = 3,  // "Upper", "Groß"
  stDelFile = 4,
  stLength = 5,
  stSwap = 6,
  stAsc = 9,  // "Asc", "Ascii"
  stGetEnv = 11,
  stIsFile = 15,
  stMakeDir = 17,
  stChDir = 18,
  stRemDir = 19,
  stSetPara = 21,
  stVal = 22,
  stValStr = 23,
  stCompile = 24,
  stGetPara = 25,
  stOemToAnsi = 26,
  stAnsiToOem = 27,
  stTestKeys = 30,
  stHtmlToText = 31,  // no word: HTML tags removed, entities decoded
  stInitFont = 35,
  stHtmlEncodeAll = 36,  // no word: every character below 256 HTML-encoded
  stTestLn = 37,
  stGetSize = 38,
  stCgiGetParam = 40,
  stCgiWrite = 41,
  stCgiWriteLn = 42,
  stCgiWriteHtm = 44,
  stLower = 46,  // "Lower", "Klein"
  stRealVal = 47,
};

// Group 202.
enum TVlnMathToken : uint8_t {
  mtAbs = 1,
  mtFrac = 2,
  mtInt = 3,
  mtRandom = 4,
  mtSin = 5,
  mtCos = 6,
  mtLog = 7,
  mtExp = 8,
  mtSqrt = 9,
  mtChr = 10,
  mtDigitStr = 11,
  mtGetDir = 17,
  mtDelMemo = 24,
  mtParamStr = 25,
  mtRecordReading = 26,  // no word: the session's record-reading switch
  mtArctan = 27,
  mtCeil = 28,
  mtFloor = 29,
};

// Group 203.
enum TVlnTableToken : uint8_t {
  ttFirstRec = 2,
  ttLastRec = 3,
  ttNextRec = 4,
  ttPrevRec = 5,
  ttFindRec = 6,
  ttReadRec = 7,
  ttWriteRec = 8,
  ttDelRec = 9,
  ttFileSize = 10,
  ttIsMark = 11,
  ttSetMark = 12,
  ttDelMark = 13,
  ttDelMarks = 14,
  ttNMarks = 15,
  ttDbName = 16,
  ttLabel = 17,
  ttTransOn = 18,
  ttTransOff = 19,
  ttRollBack = 20,
  ttPrimFile = 21,
  ttAccess = 22,
  ttRegenAll = 23,
  ttRecNo = 25,  // "RecNo", "RecNr"
  ttIndName = 27,
  ttIndDef = 28,
  ttGenIndex = 29,
  ttDelIndex = 30,
  ttIndNo = 31,  // "IndNo", "IndNr"
  ttEditOn = 33,
  ttEditOff = 34,
  ttSortMark = 35,
  ttGetType = 36,
  ttLabelNo = 37,  // "LabelNo", "LabelNr"
  ttMaxLabel = 38,
  ttLock = 39,
  ttUnlock = 40,
  ttRegenInd = 41,
  ttGetField = 42,
  ttSetField = 43,
  ttNetUsers = 44,
  ttSetAuto = 45,
  ttClearDat = 47,
  ttDbDir = 48,
  ttPutMarks = 49,
  ttGetMarks = 50,
  ttGetRec = 51,
  ttPutRec = 52,
  ttAndMarks = 53,
  ttNotMarks = 54,
  ttNewTable = 55,
  ttSetRecord = 56,
  ttScanRecs = 59,
  ttMarkTable = 60,
  ttConvBlob = 61,
  ttSetFilter = 62,
  ttDatToDbf = 63,
  ttScanRec = 64,
  ttMarkTableBits = 65,  // no word: the full-text search of MarkTable into a bit array
  ttStarsText = 70,      // no word: eight asterisks for an engine table
  ttNoEffect71 = 71,     // no word: no effect
  ttCurrentRecordId = 72,
  ttMoveBegin = 73,
  ttReadNext = 74,
  ttReadPrev = 75,
  ttMoveEnd = 76,
  ttModifyRec = 77,
  ttNewRec = 78,
  ttPostRec = 79,
  ttEnumStr = 90,
  ttEnumVal = 91,
  ttContains = 187,
  ttFullTextRank = 188,
};

// Group 204.
enum TVlnTextFileToken : uint8_t {
  ftReset = 1,
  ftRewrite = 2,
  ftWrite = 3,
  ftWriteln = 4,
  ftRead = 5,
  ftReadLn = 6,
  ftEoT = 7,
  ftClose = 8,
  ftTAppend = 9,
};

// Group 206.
enum TVlnSearchToken : uint8_t {
  scPos = 1,
  scScan = 2,
  scSubPath = 10,
  scLTrim = 15,
  scRTrim = 16,
};

// Group 207.
enum TVlnMiscToken : uint8_t {
  mcHigh = 1,
  mcNote = 2,
  mcReadMemo = 3,
  mcCopyMemo = 5,
  mcCopyBlob = 6,
  mcClearBlob = 7,
  mcFileNo = 9,  // "FileNo", "FileNr"
  mcTestBit = 10,
  mcMaxFile = 14,
  mcFindTable = 15,
  mcStrSort = 17,
  mcRound = 22,
  mcFreeMemory = 24,  // no word: the engine's free-memory figure
  mcUserNo = 25,
  mcCalc = 26,    // "Calc", "Wert"
  mcNTimes = 27,  // "NTimes", "XMal"
  mcExchange = 28,
  mcGotoXY = 29,
  mcStr = 30,
  mcHalt = 31,
  mcToday = 33,
  mcNow = 34,
  mcLeftStr = 35,   // "LeftStr", "Links"
  mcRightStr = 36,  // "RightStr", "Rechts"
  mcPlaySound = 37,
  mcLinkBlob = 38,
  mcWhereX = 39,
  mcWhereY = 40,
  mcFSum = 41,
  mcRedim = 43,
  mcInArray = 46,
  mcMarkRel = 47,
  mcRelIndex = 48,
  mcClrArray = 49,
  mcNetId = 50,
  mcExecProg = 51,
  mcPrivDir = 52,
  mcNHandles = 56,
  mcMemoStr = 57,
  mcMemoNoEffect = 58,  // no word: reads a memo field, no effect
  mcMemo2Html = 59,
  mcText2Clip = 61,
  mcClip2Text = 62,
  mcMemoLen = 63,
  mcEmbedBlob = 66,
  mcBlobSize = 67,
  mcBitAnd = 68,
  mcBitAndNot = 70,
  mcBitOr = 71,
  mcOneShotNote = 72,  // no word: the note that reading clears
  mcFillStr = 73,
  mcSubst = 74,
  mcToHtml = 75,
  mcStoreBitArray = 76,  // no word: bit array into a process-wide slot
  mcLoadBitArray = 77,   // no word: slot into a bit array
  mcCountBits = 78,      // no word: counts the set bits
  mcGetLinkedFile = 80,
  mcDbfToDat = 81,
  mcCreateObject = 82,
  mcCreateOleObject = 83,
  mcBitNot = 84,
  mcBitXor = 85,
  mcBitShl = 86,
  mcBitShr = 87,
  mcHexStr = 88,
  mcIsUndef = 89,
  mcNewGuid = 90,
  mcAssigned = 91,  // "Assigned", "Zugewiesen"
};

// Group 209.
enum TVlnFontToken : uint8_t {
  fnBold = 1,
  fnItalic = 2,
};

// Group 227.
enum TVlnAggregateToken : uint8_t {
  agFirst = 1,
  agLast = 2,
  agPick = 3,
  agSum = 4,
  agMax = 5,
  agMin = 6,
  agMaxN = 7,
  agMinN = 8,
  agCount = 9,
  agAvg = 10,  // "Avg", "Mean"
  agZSum = 11,
  agZCount = 12,
};
