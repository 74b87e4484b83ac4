// The compiler's corpus of sources (testdata/compiler_corpus.txt): every
// statement, block and declaration form in modules, jobs, reports and
// letters.  "=== name module|job" opens a source; the lines up to the next
// "===" are its text.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/testsupport/SourceTree.h"

struct CorpusSource {
  std::string name;
  bool module = false;
  std::string text;
};

inline std::filesystem::path CompilerTestData() {
  return SourcePath("language/compiler/testdata");
}

inline std::vector<CorpusSource> CompilerCorpus() {
  std::vector<CorpusSource> sources;
  std::ifstream in(CompilerTestData() / "compiler_corpus.txt", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("=== ", 0) == 0) {
      std::istringstream head(line.substr(4));
      CorpusSource source;
      std::string kind;
      head >> source.name >> kind;
      source.module = kind == "module";
      sources.push_back(source);
    } else if (!sources.empty()) {
      sources.back().text += line + "\n";
    }
  }
  return sources;
}
