// The source editor on a large module: loading 100,000 lines into the
// editor frame with highlighting, and typing "{" at the top of it, which
// opens a comment that runs to the end and makes every line's highlighting
// change, then deleting it again.  VLN_BENCH_SOURCE_LINES sets the size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextCursor>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/designers/editor/QelSourceMemo.h"
#include "app/designers/editor/SourceEditorFrm.h"

namespace {

int Lines() {
  const char* env = std::getenv("VLN_BENCH_SOURCE_LINES");
  return env != nullptr ? std::atoi(env) : 100000;
}

// The module on disk.  withBraces: lines hold "{ }" comments and a "}" in
// a string, as modules do; without, no line holds a "}", so a "{" typed at
// the top opens a comment that no line closes and every line's
// highlighting changes.
std::string WriteModule(bool withBraces) {
  std::string path =
      (std::filesystem::temp_directory_path() / (withBraces ? "vln_bench_source.mod" : "vln_bench_open.mod")).string();
  std::ofstream out(path, std::ios::binary);
  for (int n = 0; n < Lines(); ++n) {
    switch (n % 5) {
      case 0:
        out << "procedure Rechne" << n << "(a: Integer): Integer\r\n";
        break;
      case 1:
        out << "  dim s: String  .. Zeile " << n << "\r\n";
        break;
      case 2:
        out << (withBraces ? "  s := 'Text { kein Kommentar }'\r\n" : "  s := 'Text .. kein Kommentar'\r\n");
        break;
      case 3:
        out << (withBraces ? "  if a > 1 { Kommentar } return a * 2 end\r\n" : "  if a > 1 return a * 2 end\r\n");
        break;
      default:
        out << "endproc\r\n";
        break;
    }
  }
  return path;
}

const std::string& ModuleFile() {
  static const std::string file = WriteModule(true);
  return file;
}

const std::string& ModuleWithoutClosingBrace() {
  static const std::string file = WriteModule(false);
  return file;
}

void BM_LoadAndHighlight(benchmark::State& state) {
  for (auto _ : state) {
    TSourceEditorFrm frame;
    frame.LoadFromFile(ModuleFile());
    benchmark::DoNotOptimize(frame.MemoEditor()->document()->blockCount());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Lines());
}
BENCHMARK(BM_LoadAndHighlight)->Unit(benchmark::kMillisecond);

void BM_TypeBraceAtTop(benchmark::State& state) {
  TSourceEditorFrm frame;
  frame.LoadFromFile(ModuleWithoutClosingBrace());
  TQelSourceMemo* memo = frame.MemoEditor();
  for (auto _ : state) {
    QTextCursor cursor(memo->document());
    cursor.insertText(QStringLiteral("{"));
    cursor.deletePreviousChar();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Lines() * 2);
}
BENCHMARK(BM_TypeBraceAtTop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
