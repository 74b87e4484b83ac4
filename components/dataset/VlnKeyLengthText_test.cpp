// Key lengths between the component's characters and the engine's bytes:
// text fields only, and back again to what was given.
#include "components/dataset/VlnKeyLengthText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct KeyFields {
  KeyFields() : defs(plain), stored(storedPlain) {
    defs.Add("Nr", dtAutoInc, false, 0);
    defs.Add("Name", dtString, false, 20);
    defs.Add("Land", dtWideString, false, 20);
    defs.Add("Menge", dtInteger, false, 0);
    stored.Add("Ort", dtString, false, 30);
  }
  TFieldDefs plain, storedPlain;
  TVlnFieldDefs defs, stored;
};

TEST(KeyLengthText, CharactersGoToTheEngineAsBytesAndComeBack) {
  const struct {
    const char* given;
    const char* engine;
  } cases[] = {
      {"Name;Land", "${Name},${Land}"},
      {"Name:10", "${Name}:11"},                     // the length byte
      {"${Name}:1;Land:7", "${Name}:2,${Land}:16"},  // two bytes a character and two for the count
      {"Menge:3;Name", "${Menge}:3,${Name}"},        // no text field: as it is
      {"Ort:10", "${Ort}:11"},                       // a stored field, renamed by the restructure
      {"Fehlt:4", "${Fehlt}:4"},                     // no such field: as it is, for the engine to refuse
      {"$2:5", "$2:5"},                              // by number: no type known
      {"(Name+Land)", "(Name+Land)"},
  };
  KeyFields fields;
  for (const auto& c : cases)
    EXPECT_EQ(VlnFieldListToEngineDefinition(c.given, &fields.defs, &fields.stored), c.engine) << c.given;
  // Without definitions nothing is converted.
  EXPECT_EQ(VlnFieldListToEngineDefinition("Name:10", nullptr, nullptr), "${Name}:10");
}

TEST(KeyLengthText, TheEnginesBytesAreShownAsCharacters) {
  const struct {
    const char* engine;  // as the column list gives it, ";"-separated
    const char* shown;
  } cases[] = {
      {"Name;Land", "Name;Land"}, {"Name:11;Land:16", "Name:10;Land:7"}, {"Name:2", "Name:1"}, {"Menge:3", "Menge:3"},
      {"Fehlt:4", "Fehlt:4"},
  };
  for (const auto& c : cases) {
    KeyFields fields;
    fields.defs[0].Specification = c.engine;
    VlnShowKeyLengthsAsCharacters(fields.defs);
    EXPECT_EQ(fields.defs[0].Specification, c.shown) << c.engine;
  }
}

}  // namespace
