// The member listing: module procedures with their signatures, then the
// vocabulary, then every library class's members twice; one class alone;
// and nothing for the generic object kind.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/hvCodePage.h"
#include "language/compiler/testsupport/CompilerTestSession.h"
#include "language/members/VlnMemberIterator.h"
#include "language/vocabulary/VlnResWords.h"

namespace {

// Runs the iterator to its end and compares what it gives as whole triples of name, signature and
// description. All drains an iterator into a list of Entry, whose defaulted equality lets complete
// lists be compared at once. RegisterThreeMembers adds a small library class to the registry, so
// that the listing of one class and the tail of the full listing both have known contents.
// Procedures come from source compiled into the fixture's session.
struct Entry {
  std::string name, signature, description;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> All(TVlnMemberIterator iterator) {
  std::vector<Entry> entries;
  while (iterator.Next()) entries.push_back({iterator.Name(), iterator.Signature(), iterator.Description()});
  // Finished stays finished.
  EXPECT_FALSE(iterator.Next());
  return entries;
}

// The reference value follows ReferenceKind: 0 for a plain parameter, 1 for "out" and 2 for "var".
TEasyMemberSignature Parameter(const char* name, uint16_t type, uint8_t reference) {
  return TEasyMemberSignature{name, type, reference, 0};
}

// A library class of three members with German and English names.
int RegisterThreeMembers() {
  TMemberAttributesList members(3);
  // The first signature entry is the result and has no name; type 0 there, as in Swap, means there
  // is none. The German name is the second of the two names.
  members[0] = {1, "Count", "Anzahl", 1, 0, 0, {Parameter("", ValueType::Integer, 0)}, 0, "How many"};
  members[1] = {2,  "Swap", "Tausche", 0, 0, 0,
                {Parameter("", 0, 0), Parameter("a", ValueType::String, 2), Parameter("b", ValueType::Float, 1)},
                2,  ""};
  members[2] = {3, "Today", "Heute", 0, 0, 0, {Parameter("", ValueType::Date, 0)}, 0, ""};
  struct Library : TEasyObjectClass {
    using TEasyObjectClass::TEasyObjectClass;
    // The listing reads only the member descriptions, so no object is needed.
    TEasyObject* CreateObject(uint16_t, uint16_t) override { return nullptr; }
  };
  return VlnEasyClasses().Add(std::make_unique<Library>(":Drei", members, ""));
}

class MemberIteratorTest : public ::testing::Test {
 protected:
  VlnVariables::TVlnVariables& Store() { return session.db.Store(); }
  CompilerTestSession session;
};

TEST_F(MemberIteratorTest, WithoutModulesTheVocabularyComesFirst) {
  const std::vector<Entry> entries = All(TVlnMemberIterator(nullptr, kVlnListEverything));
  ASSERT_GE(entries.size(), static_cast<size_t>(kVlnResWordCount));
  for (int n = 1; n <= kVlnResWordCount; ++n) {
    SCOPED_TRACE(n);
    // Word numbers count from 1 and list positions from 0, hence n - 1.
    EXPECT_EQ(entries[static_cast<size_t>(n - 1)],
              (Entry{VlnResWordNameAt(n), VlnResWordSignature(n), VlnResWordHelp(n)}));
  }
}

TEST_F(MemberIteratorTest, ProceduresAreListedWithTheirSignatures) {
  ASSERT_EQ(session.Compile("procedure Twice(a: Integer; var b: Real): Integer\n  return a;\nendproc\n"
                            "procedure Nothing\nendproc\nprocedure Name: String\n  return 'n';\nendproc\n",
                            true),
            0);
  const std::vector<Entry> entries = All(TVlnMemberIterator(&Store(), kVlnListEverything));
  const int procedures = Store().ProcedureCount();
  ASSERT_GE(procedures, 3);
  const std::string described = "Benutzerdefinierte Funktion";
  const std::vector<Entry> expected = {
      {"Twice", "(a: Integer; var b: Real): Integer", described},
      {"Nothing", hvUtf8ToAnsi("*Weder Parameter noch Rückgabewert*"), described},
      {"Name", ": String", described},
  };
  ASSERT_GE(entries.size(), static_cast<size_t>(procedures + kVlnResWordCount));
  // The store may hold other procedures as well, so the three just compiled are taken from the end
  // of the procedure block. With five procedures these are entries 2 to 4, and entry 5 is the
  // first word of the vocabulary.
  const std::vector<Entry> last(entries.begin() + procedures - 3, entries.begin() + procedures);
  EXPECT_EQ(last, expected);
  EXPECT_EQ(entries[static_cast<size_t>(procedures)].name, VlnResWordNameAt(1));
}

TEST_F(MemberIteratorTest, LibraryMembersAppearUnderBothNames) {
  const int id = RegisterThreeMembers();
  ASSERT_GE(id, kVlnFirstClassSlotId);
  // Three members give six entries. An empty description, as in Swap and Today, is replaced by the
  // fixed English text.
  const std::vector<Entry> expected = {
      {"Anzahl", "Anzahl(): Integer", "How many"},
      {"Count", "Count(): Integer", "How many"},
      {"Tausche", "Tausche(var a: String; out b: Real)", "No description available"},
      {"Swap", "Swap(var a: String; out b: Real)", "No description available"},
      {"Heute", "Heute(): Date", "No description available"},
      {"Today", "Today(): Date", "No description available"},
  };
  EXPECT_EQ(All(TVlnMemberIterator(&Store(), id)), expected);
  // In the whole listing they follow the vocabulary, after the libraries
  // registered before them.
  const std::vector<Entry> everything = All(TVlnMemberIterator(nullptr, kVlnListEverything));
  ASSERT_GE(everything.size(), expected.size());
  EXPECT_EQ(std::vector<Entry>(everything.end() - 6, everything.end()), expected);
  // Without a store the vocabulary fills the first kVlnResWordCount places, so the library members
  // begin at this index.
  for (size_t i = kVlnResWordCount; i < everything.size(); ++i) EXPECT_FALSE(everything[i].name.empty());
}

TEST_F(MemberIteratorTest, GenericObjectKindAndUnknownClassListNothing) {
  EXPECT_TRUE(All(TVlnMemberIterator(&Store(), kVlnListNothing)).empty());
  // No class has this id, so the first step already ends the listing.
  EXPECT_TRUE(All(TVlnMemberIterator(&Store(), 65000)).empty());
}

}  // namespace
