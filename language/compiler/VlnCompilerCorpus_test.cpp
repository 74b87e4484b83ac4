// The compiler's corpus: every statement, block and declaration form in
// modules, jobs, reports and letters, compiled and listed; the listing is
// checked in (testdata/compiler_corpus.listing) so that a changed compiler
// shows as a diff.  VLN_UPDATE_COMPILER_LISTING=1 rewrites it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "language/compiler/testsupport/CompilerCorpus.h"
#include "language/compiler/testsupport/CompilerTestSession.h"

namespace {

std::filesystem::path TestData() { return CompilerTestData(); }

TEST(CompilerCorpusTest, EverySourceCompilesToItsCheckedInListing) {
  std::string listing;
  const auto sources = CompilerCorpus();
  ASSERT_GE(sources.size(), 15u);
  for (const CorpusSource& source : sources) {
    SCOPED_TRACE(source.name);
    CompilerTestSession session;
    // The class of a class module: the registry's "Auto" stands in for it.
    session.compiler->ClassHook = [](const std::string& name) { return name == "test" ? 1000 : 0; };
    const int status = session.Compile(source.text, source.module);
    const TVlnCompileError& error = session.compiler->FirstError();
    EXPECT_EQ(status, 0) << hvWideToAnsi(session.db.services->GetErrorTextW()) << " line " << error.Line << " column "
                         << error.Column;
    listing += "=== " + source.name + "\n" + session.Listing();
    const TVlnSectionTable& sections = session.compiler->Sections();
    listing += "sections";
    for (int32_t entry : sections) listing += " " + std::to_string(entry);
    listing += " class " + std::to_string(session.compiler->SelfClass()) + "\n";
  }
  const auto golden = TestData() / "compiler_corpus.listing";
  if (std::getenv("VLN_UPDATE_COMPILER_LISTING")) {
    std::ofstream(golden, std::ios::binary) << listing;
  }
  std::ifstream in(golden, std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(listing, expected);
}

}  // namespace
