// The order of events and virtual calls of the data-set base, compared with
// the order table that DataSet.h documents: the table is read from the
// header itself, so the two cannot drift apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "components/testsupport/MemoryDataSet.h"
#include "components/base/DataSource.h"

namespace {

// Runs each data-set operation on a small in-memory table and compares the recorded trace with the
// text listed for it. The expected text is parsed into a map keyed by operation name, and each
// case looks up its own entry there. A case prepares the data set untraced, records only the
// operation itself, then joins the recorded names for a string comparison.
std::vector<TMemoryDataSet::Column> Columns() { return {{"Nr", ftInteger}, {"Name", ftString, 20}}; }

TVlnVariant Int(int64_t n) {
  TVlnVariant v;
  VlnVarSetInt64(v, false, n);
  return v;
}

// "ORDER <operation>: <names>" lines of the header.
std::map<std::string, std::string> DocumentedOrder() {
  const char* source = std::getenv("VLN_SOURCE_DIR");
  // Without the variable the header is sought beside this source, so a relative __FILE__ depends
  // on the working directory.
  const std::string path = source != nullptr ? std::string(source) + "/components/base/DataSet.h"
                                             : (std::filesystem::path(__FILE__).parent_path() / "DataSet.h").string();
  std::ifstream header(path);
  std::map<std::string, std::string> table;
  std::string line;
  // An unreadable file yields no lines and so an empty table, which the caller's size check
  // reports.
  while (std::getline(header, line)) {
    const size_t at = line.find("// ORDER ");
    if (at != 0) continue;
    const size_t colon = line.find(": ", at);
    // The prefix is 9 characters long: "// ORDER open: A B" has its colon at 13, giving key "open"
    // and value "A B". A repeated operation keeps the later line.
    table[line.substr(9, colon - 9)] = line.substr(colon + 2);
  }
  return table;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

TEST(DataSetOrderTest, EventsAndVirtualCallsFollowTheDocumentedTable) {
  const std::map<std::string, std::string> documented = DocumentedOrder();
  // Equals the number of cases below, so an operation added to the header needs a case here too.
  ASSERT_EQ(documented.size(), 11u) << "the header's order table was not found";
  struct Case {
    std::string operation;
    std::function<void(TMemoryDataSet&)> before;
    std::function<void(TMemoryDataSet&)> run;
  };
  const std::vector<Case> cases = {
      {"open", nullptr, [](TMemoryDataSet& d) { d.Open(); }},
      {"insert", nullptr, [](TMemoryDataSet& d) { d.Insert(); }},
      {"append", nullptr, [](TMemoryDataSet& d) { d.Append(); }},
      {"edit", nullptr, [](TMemoryDataSet& d) { d.Edit(); }},
      {"post (after edit)",
       [](TMemoryDataSet& d) {
         d.Edit();
         d.FieldByName("Nr")->SetAsInteger(7);
       },
       [](TMemoryDataSet& d) { d.Post(); }},
      {"cancel (after insert)", [](TMemoryDataSet& d) { d.Insert(); }, [](TMemoryDataSet& d) { d.Cancel(); }},
      {"delete", nullptr, [](TMemoryDataSet& d) { d.Delete(); }},
      {"scroll (Next)", nullptr, [](TMemoryDataSet& d) { d.Next(); }},
      {"scroll (Last)", nullptr, [](TMemoryDataSet& d) { d.Last(); }},
      {"refresh", nullptr, [](TMemoryDataSet& d) { d.Refresh(); }},
      {"close", nullptr, [](TMemoryDataSet& d) { d.Close(); }},
  };
  for (const Case& c : cases) {
    // Built anew per case, so a deletion or edit cannot affect the next one.
    TMemoryDataSet data(Columns());
    for (int i = 1; i <= 3; ++i) data.AddRow({Int(i)});
    TDataSource source;
    TDataLink link;
    link.SetBufferCount(2);
    link.SetDataSource(&source);
    source.SetDataSet(&data);
    data.TraceEvents();
    // The "open" case must start closed, as its own Open is the traced one.
    if (c.operation != "open") data.Open();
    if (c.before) c.before(data);
    data.Tracing = true;
    c.run(data);
    data.Tracing = false;
    // Stops before at() would throw on an undocumented name.
    ASSERT_TRUE(documented.count(c.operation)) << c.operation;
    EXPECT_EQ(Joined(data.Trace), documented.at(c.operation)) << c.operation;
  }
}

}  // namespace
