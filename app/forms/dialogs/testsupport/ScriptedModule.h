// A script module over the dialogs' test database, compiled and run by the
// real scripting session: its source is written into the test's folder.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "components/table/VlnTable.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"

class ScriptedModule {
 public:
  // The session on the database component "Db"; the module's table is the
  // given table component.
  ScriptedModule(const TempDir& dir, VlnDataSet::TVlnTable& table) {
    scripting.DatabaseName = "Db";
    scripting.SearchPaths = dir.Path().string();
    scripting.Open();
    module.Scripting = &scripting;
    module.FileName = dir.File("kunden.mod");
    module.PrimaryTable = table.ScriptingTable();
    module.AddTableHandle(static_cast<int16_t>(table.CursorHandle()));
    scripting.OnProgramNeeded = [this](TVlnEasyScripting& sender, bool& loaded) {
      sender.LoadProgram(module.FileName);
      loaded = true;
    };
  }
  ~ScriptedModule() { scripting.Close(); }
  ScriptedModule(const ScriptedModule&) = delete;
  ScriptedModule& operator=(const ScriptedModule&) = delete;

  // Writes the source (UTF-8 here, Windows-1252 in the file) and compiles
  // it.
  void Compile(const std::string& source) {
    std::ofstream(module.FileName, std::ios::binary) << hvUtf8ToAnsi(source);
    module.Compile();
  }

  TVlnEasyScripting scripting;
  TVlnEasyModule module;
};
