// Test doubles for the scripting components: a database component over a
// session number, a table component over an engine cursor, a renderer that
// records every call, a second local session on its own database, and what
// a call raised.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnSession.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingDatabase.h"
#include "language/scripting/VlnScriptingErrors.h"
#include "language/scripting/hvRenderer.h"
#include "language/testsupport/LanguageSession.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/storage/VlnDataFileFormat.h"

// Registers itself from its constructor body, when name, session and connected flag are already
// set, so a look-up that calls the overrides gets the final values.
class TestDatabase : public TVlnScriptingDatabase {
 public:
  TestDatabase(std::string name, int32_t session, bool connected = true)
      : name_(std::move(name)), session_(session), connected_(connected) {
    VlnRegisterDatabase(this);
  }
  std::string DatabaseName() const override { return name_; }
  bool Connected() const override { return connected_; }
  int32_t SessionHandle() const override { return session_; }

 private:
  std::string name_;
  int32_t session_;
  bool connected_;
};

// Answers the component interface from public fields, so a test can change cursor, record number,
// editing state or record bytes between two calls.
class TestTable : public TVlnScriptingTable {
 public:
  int16_t CursorHandle() const override { return Cursor; }
  int32_t CurrentRecordNo() const override { return RecordNo; }
  bool Editing() const override { return IsEditing; }
  // Points into Buffer: a test that resizes Buffer makes a pointer fetched earlier stale.
  // RecordSize follows the vector's size, so the two agree when both are asked anew.
  const uint8_t* ActiveBuffer() const override { return Buffer.data(); }
  int32_t RecordSize() const override { return static_cast<int32_t>(Buffer.size()); }

  int16_t Cursor = 0;
  int32_t RecordNo = -1;
  bool IsEditing = false;
  std::vector<uint8_t> Buffer;
};

// The table "Kunden" (Nr, Name) with one record per name and an engine
// cursor on it, closed with the object; Table is its table component.
class CustomerCursor {
 public:
  // Each step that fails returns early and leaves cursor at 0, so Ok() tells whether table,
  // records and cursor were all made.
  CustomerCursor(LanguageSession& db, const std::vector<std::string>& names) {
    slot = db.MakeTable("Kunden", {{"Nr", kTypeRecordId}, {"Name", kTypeString, 20}});
    if (slot <= 0) return;
    TVlnRelation* relation = db.session->GetRelation(slot);
    for (const std::string& name : names) {
      std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
      relation->InitRecord(record.data());
      // Column 2 is "Name", the second in the list given to MakeTable. "Nr" is a record id column
      // and is not filled in here.
      relation->PutStringOf(record.data(), 2, name, false);
      if (relation->AppendRecord(record.data(), nullptr) <= 0) return;
    }
    // The table number packs session and slot: session numbers count from 1 and each has 256
    // places. Session 2 with slot 3 gives (2 - 1) * 256 + 3 = 259.
    cursor = VlnCursorTableOpen((db.number - 1) * 256 + slot, "Kunden");
    Table.Cursor = cursor;
  }
  ~CustomerCursor() {
    if (cursor > 0) VlnCursorTableClose(cursor);
  }
  // A copy would close the same cursor a second time in its destructor.
  CustomerCursor(const CustomerCursor&) = delete;
  CustomerCursor& operator=(const CustomerCursor&) = delete;
  bool Ok() const { return cursor > 0; }

  int slot = 0;
  int16_t cursor = 0;
  TestTable Table;
};

// Every call as one line of text.  Lines per page: sheet height 36 over a
// character height of 12.
class RecordingRenderer : public ThvRenderer {
 public:
  void BeginDoc() override { Events.push_back("begin doc"); }
  void EndDoc() override { Events.push_back("end doc"); }
  void BeginPage() override { Events.push_back("begin page"); }
  int32_t EndPage() override {
    Events.push_back("end page");
    return 0;
  }
  std::string GetFontName() override { return "Recorded"; }
  int32_t GetFontSize() override { return 10; }
  int32_t GetFontStyle() override { return 0; }
  void GetPosition(int32_t& x, int32_t& y) override { x = y = 0; }
  void SetFontName(const std::string& name) override { Events.push_back("font " + name); }
  void SetFontSize(int32_t size) override { Events.push_back("size " + std::to_string(size)); }
  void SetFontStyle(int32_t style) override { Events.push_back("style " + std::to_string(style)); }
  void TextOut(const std::u16string& text) override { Events.push_back("text " + hvWideToUtf8(text)); }
  void DrawGraphic(const ThvPicture& picture, int32_t width, int32_t height) override {
    // Thrown before anything is recorded, so a picture that fails leaves no line in Events.
    if (FailPictures) throw std::runtime_error("cannot decode");
    Events.push_back("picture " + std::to_string(picture.Code) + " " + std::to_string(picture.Bytes.size()) + " " +
                     std::to_string(width) + "x" + std::to_string(height));
  }
  void MoveTo(int32_t x, int32_t y) override { Events.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
  void LineTo(int32_t x, int32_t y) override { Events.push_back("line " + std::to_string(x) + "," + std::to_string(y)); }
  void TextExtent(const std::u16string& text, int32_t n, int32_t& width, int32_t& height) override {
    width = 8 * std::min(n, static_cast<int32_t>(text.size()));
    height = 12;
  }
  // The same 8 by 12 cell that TextExtent measures with, so positions worked out from either
  // agree.
  void GetCharMetrics(int32_t& width, int32_t& height) override {
    width = 8;
    height = 12;
  }
  // The axes differ, so a caller that mixes them up gets visibly different numbers.
  void GetResolution(int32_t& x, int32_t& y) override {
    x = 600;
    y = 1200;
  }
  // The one size query that is recorded. GetSheetSize keeps the base's 1000 by 1000 and leaves no
  // event.
  void GetSheetSizeMapped(int32_t page, int32_t& width, int32_t& height) override {
    Events.push_back("sheet " + std::to_string(page));
    width = 800;
    height = 36;
  }

  // The events without the sheet-size questions the output asks per line.
  std::vector<std::string> Drawn() const {
    std::vector<std::string> drawn;
    // rfind with start position 0 can match at the very beginning only, so it acts as a
    // starts-with test. The other events keep their order.
    for (const std::string& e : Events)
      if (e.rfind("sheet ", 0) != 0) drawn.push_back(e);
    return drawn;
  }

  std::vector<std::string> Events;
  bool FailPictures = false;
};

// A second local session on its own directory database; removed with the
// object.
class ExtraSession {
 public:
  // Adds the session to the list, starts it under the number it got there, and opens a database in
  // the given directory. A step that fails leaves ok false, so tests must look at ok before using
  // the session.
  explicit ExtraSession(const std::string& location) {
    session = new TVlnLocalSession;
    number = VlnSessionList()->Add(session);
    if (number <= 0 || session->Start(static_cast<uint16_t>(number)) != 0) return;
    std::filesystem::create_directories(location);
    // The path has to be set before OpenDatabase, and the directory is created first so that the
    // path exists by then.
    session->SetDatabasePath(location);
    ok = session->OpenDatabase() == 0;
  }
  ~ExtraSession() {
    // Removed by number and not deleted here, because the list owns the session.
    if (number > 0) VlnSessionList()->Remove(number);
  }
  ExtraSession(const ExtraSession&) = delete;
  ExtraSession& operator=(const ExtraSession&) = delete;

  TVlnLocalSession* session = nullptr;  // owned by the session list
  int number = 0;
  bool ok = false;
};

// What a call raised: its class and message, or "" when nothing was raised.
template <typename Call>
std::pair<std::string, std::string> Raised(Call call) {
  // Handlers are tried from top to bottom, so a class has to stand above its own base or the
  // base's name would be returned. Something thrown that matches none of them passes through to
  // the caller.
  try {
    call();
  } catch (const EEasyCompiler& e) {
    return {"EEasyCompiler", e.what()};
  } catch (const EEasyRuntime& e) {
    return {"EEasyRuntime", e.what()};
  } catch (const EEasyModule& e) {
    return {"EEasyModule", e.what()};
  } catch (const EVorlaneDBExpressionError& e) {
    return {"EVorlaneDBExpressionError", e.what()};
  } catch (const EVorlaneDBError& e) {
    return {"EVorlaneDBError", e.what()};
  } catch (const EDatabaseError& e) {
    return {"EDatabaseError", e.what()};
  } catch (const Exception& e) {
    return {"Exception", e.what()};
  }
  return {"", ""};
}

