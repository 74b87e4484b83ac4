// A coder over a session of three open tables, for the coder's tests and the
// replay of its fuzz corpus.
//
//   slot 1 "Kunden":    1 Nr (record id), 2 Name (string 20), 3 Ort (string
//                       20), 4 Status (enumeration Neu, Alt), 5 Umsatz
//                       (float), 6 Bemerkung (string 10)
//   slot 2 "Auftraege": 1 Nr, 2 Kunde (link to slot 1), 3 Betrag (float),
//                       4 Datum (date), 5 Bemerkung (string 10)
//   slot 3 "Ort":       1 Plz (string 5)
//
// The variable store holds x (Integer), s (String), Day (Integer), Umsatz
// (Integer), a (Integer array of 2 dimensions) and wagen (class "Auto");
// the procedure "Rechne" is declared; the class registry holds, after the
// language's own libraries, "Auto" (members "Marke", "Hupe") and the library
// object ":Test" (member "Ping"); their ids are whatever registration gave.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/testsupport/FakeRelation.h"
#include "engine/session/VlnServices.h"
#include "engine/session/testsupport/StubSolver.h"
#include "foundation/hvCodePage.h"
#include "language/VlnLanguage.h"
#include "language/coder/VlnCoreCoder.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/store/VlnVariables.h"
#include "language/objects/VlnEasyObject.h"

// A class of the registry whose members are named in order; it makes no
// objects, the coder only looks its members up.
class CoderTestClass : public TEasyObjectClass {
 public:
  CoderTestClass(const std::string& name, const std::vector<std::string>& members)
      : TEasyObjectClass(name, MemberList(members), "") {}
  TEasyObject* CreateObject(uint16_t, uint16_t) override { return nullptr; }

 private:
  static TMemberAttributesList MemberList(const std::vector<std::string>& names) {
    TMemberAttributesList list;
    int32_t number = 1;
    for (const std::string& name : names) {
      TMemberAttributes member;
      member.Number = number++;
      member.Name = name;
      list.push_back(member);
    }
    return list;
  }
};

class CoderTestSession {
 public:
  CoderTestSession() {
    VlnEndLanguageObjects();
    VlnStartLanguage();
    autoClass =
        VlnRegisterEasyClass(std::make_unique<CoderTestClass>("Auto", std::vector<std::string>{"Marke", "Hupe"}));
    testLibrary = VlnRegisterEasyClass(std::make_unique<CoderTestClass>(":Test", std::vector<std::string>{"Ping"}));
    VlnCreateRelationList();
    services = std::make_unique<TVlnServices>(1);
    services->SetTableLookup(
        [this](const std::string& name) {
          for (size_t i = 0; i < tables.size(); ++i)
            if (services->CompareShortStrings(tables[i]->Name(), name, 0) == 0) return static_cast<int>(i + 1);
          return 0;
        },
        [](int slot) { return TRelationList::MakeHandle(1, slot); });
    static const std::vector<std::string> states{"Neu", "Alt"};
    AddTable("Kunden", {[] { return std::make_unique<TVlnColumnDef>("Nr", kTypeRecordId, 0); },
                        [] { return std::make_unique<TVlnStringColumnDef>("Name", kTypeString, 0, 20); },
                        [] { return std::make_unique<TVlnStringColumnDef>("Ort", kTypeString, 0, 20); },
                        [] { return std::make_unique<TVlnEnumColumnDef>("Status", kTypeEnum, 0, &states); },
                        [] { return std::make_unique<TVlnColumnDef>("Umsatz", kTypeFloat, 0); },
                        [] { return std::make_unique<TVlnStringColumnDef>("Bemerkung", kTypeString, 0, 10); }});
    AddTable("Auftraege", {[] { return std::make_unique<TVlnColumnDef>("Nr", kTypeRecordId, 0); },
                           [] { return std::make_unique<TVlnAdlColumnDef>("Kunde", kTypeLink, 0, "Kunden"); },
                           [] { return std::make_unique<TVlnColumnDef>("Betrag", kTypeFloat, 0); },
                           [] { return std::make_unique<TVlnColumnDef>("Datum", kTypeDate, 0); },
                           [] { return std::make_unique<TVlnStringColumnDef>("Bemerkung", kTypeString, 0, 10); }});
    dynamic_cast<TVlnAdlColumnDef*>(tables[1]->ColumnDef(2))->LinkSlot = 1;
    AddTable("Ort", {[] { return std::make_unique<TVlnStringColumnDef>("Plz", kTypeString, 0, 5); }});
    services->SetSolver(new StubSolver(1));
    coder = new TVlnCoreCoder(*services);
    services->SetCoder(coder);
    auto& store = Store();
    store.CreatePredefined();
    store.AddScopeUnit(0);
    x = store.AddSingle("x", false, ValueType::Integer);
    s = store.AddSingle("s", false, ValueType::String);
    day = store.AddSingle("Day", false, ValueType::Integer);
    umsatz = store.AddSingle("Umsatz", false, ValueType::Integer);
    TVlnDimensionBlock dimensions{};
    dimensions.bounds[0] = 3;
    dimensions.bounds[1] = 4;
    dimensions.dimensions = 2;
    dimensions.elementSize = 8;
    dimensions.bufferSize = 4 * 5 * 8;
    a = store.AddArray("a", false, dimensions, ValueType::Integer);
    wagen = store.AddSingle("wagen", false, static_cast<uint16_t>(autoClass));
    int error = 0;
    rechne = store.AddProcedure("Rechne", error);
  }
  ~CoderTestSession() {
    services.reset();
    tables.clear();
    VlnFreeRelationList();
    VlnEndLanguage();
  }

  VlnVariables::TVlnVariables& Store() { return VlnVariablesOf(*services); }
  void SetStrict(bool on) { services->Solver()->ExchangeOption(on ? 1 : 0); }

  // Compiles with the given current table and every open table allowed.
  int Compile(const std::u16string& text, int currentTable, TVlnCode& code) {
    TVlnTableSet used{};
    return coder->CompileText(0, currentTable, text, code, used);
  }
  // Compiles the text with no current table and has `solver` evaluate it
  // in mode 3, executing or not: 0, the solver's error number, or the
  // coder's negative status.
  int Evaluate(TVlnSolver& solver, const std::u16string& text, TVlnVariant& value, bool executing = true) {
    TVlnCode code;
    const int status = Compile(text, 0, code);
    if (status < 0) return status;
    int highest = 0;
    int32_t position = 1;
    solver.ExecutionEnabled = executing ? 1 : 0;
    return solver.Evaluate(0, code, highest, value, 3, position);
  }

  std::unique_ptr<TVlnServices> services;
  std::vector<std::unique_ptr<FakeRelation>> tables;
  TVlnCoreCoder* coder = nullptr;  // owned by the services
  int x = 0, s = 0, day = 0, umsatz = 0, a = 0, wagen = 0, rechne = 0;
  int autoClass = 0, testLibrary = 0;

 private:
  void AddTable(const std::string& name, std::vector<std::function<std::unique_ptr<TVlnColumnDef>()>> columns) {
    auto table = std::make_unique<FakeRelation>(services.get(), name + ".dat");
    table->columnMakers = std::move(columns);
    table->Open(0);
    const int slot = static_cast<int>(tables.size()) + 1;
    table->SetSlot(static_cast<uint16_t>(slot));
    VlnRelationList()->Put(TRelationList::MakeHandle(1, slot), table.get());
    tables.push_back(std::move(table));
  }
};
