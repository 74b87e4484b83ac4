// A data window's surroundings as the frame makes them: a directory
// database "ProjectDb" with the table Kunden (Nr, Name, Ort, Preis) holding
// two rows, a scripting session on it with "DataWnd" and the control
// classes registered, the built control classes, and a form written by
// the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/shell/model/QelDataWindowCommands.h"
#include "app/shell/model/QelMemberRecords.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "language/scripting/VlnEasyScripting.h"

class DataWindowTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    const std::string path = DatabasePath(0);
    const int32_t maker = VlnCreateSession(path.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    database = std::make_unique<TVlnDatabase>();
    database->SetDatabaseName("ProjectDb");
    database->SetLocation(path);
    database->SetConnected(true);
    auto kunden = NewTable();
    kunden->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    kunden->FieldDefsVln().Add("Name", dtString, false, 30);
    kunden->FieldDefsVln().Add("Ort", dtString, false, 30);
    kunden->FieldDefsVln().Add("Preis", dtInteger, false, 0);
    kunden->CreateTable();
    kunden->Open();
    for (auto [nr, name, preis] : {std::tuple{1, "Albrecht", 21}, std::tuple{2, "Berger", 5}}) {
      kunden->Append();
      kunden->FieldByName("Nr")->SetAsInteger(nr);
      kunden->FieldByName("Name")->SetAsString(name);
      kunden->FieldByName("Ort")->SetAsString("Bonn");
      kunden->FieldByName("Preis")->SetAsInteger(preis);
      kunden->Post();
    }
    kunden->Close();
    scripting.DatabaseName = "ProjectDb";
    scripting.SearchPaths = temp.Path().string();
    scripting.DefaultFunctions = true;
    scripting.Open();
    RegisterControlScriptClasses(scripting);
    QelRegisterMemberClass(scripting, "DataWnd", "", QelDataWindowClassMembers());
    QelStartControls();
  }
  void TearDown() override {
    QelStopControls();
    UnregisterControlScriptClasses(scripting);
    scripting.Close();
    database.reset();
    ApiTest::TearDown();
  }

  std::unique_ptr<VlnDataSet::TVlnTable> NewTable(const std::string& name = "Kunden") {
    auto table = std::make_unique<VlnDataSet::TVlnTable>();
    table->SetDatabaseName("ProjectDb");
    table->SetTableName(name);
    return table;
  }

  // A window set up as the frame sets one up, not yet loaded.
  std::unique_ptr<TQelDataWindow> NewWindow(const std::string& table = "Kunden") {
    auto window = std::make_unique<TQelDataWindow>();
    window->FormClassName = FormClassName;
    window->Caption = "Eingabe";
    window->SetTable(NewTable(table));
    window->SetScripting(&scripting);
    return window;
  }

  std::string WriteForm(TQelMask& mask, const std::string& name = "Eingabe.frm") {
    const std::string file = temp.File(name);
    TQelFormFile::Save(file, mask);
    return file;
  }

  std::unique_ptr<TVlnDatabase> database;
  TVlnEasyScripting scripting;
  // The class name NewWindow gives its windows.
  std::string FormClassName = "FormClass_Kunden_Eingabe";
};
