// Rich-text memos: reading and writing a document of about 1 MB of RTF, a
// large memo field or file, through the reader and writer the memos use.
// The document mixes what memos hold: paragraphs of words with bold,
// italic, underlined, coloured and resized runs, umlauts and bullets.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocument>

#include <string>

#include "app/forms/richtext/RtfReader.h"
#include "app/forms/richtext/RtfWriter.h"

namespace {

std::string MakeDocument(std::size_t bytes) {
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}\n"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n\\viewkind4\\uc1\\pard\\f0\\fs20 ";
  int n = 0;
  while (rtf.size() < bytes) {
    ++n;
    if (n % 7 == 0) rtf += "\\pard{\\pntext\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnf0{\\pntxtb\\'95}}\\fi-360\\li360 ";
    rtf += "Gr\\'fc\\'dfe aus K\\'f6ln, Absatz " + std::to_string(n) + ": ";
    rtf += "\\b fett\\b0  \\i kursiv\\i0  \\ul unterstrichen\\ulnone  \\cf1 rot\\cf0  \\f1\\fs28 gro\\'df\\f0\\fs20 ";
    rtf += "und ein l\\'e4ngerer Satz ohne Auszeichnung, der nur Text tr\\'e4gt.\\par\n";
    if (n % 7 == 0) rtf += "\\pard ";
  }
  return rtf + "}";
}

const std::string& Document() {
  static const std::string document = MakeDocument(1 << 20);
  return document;
}

void BM_ReadRtf1MB(benchmark::State& state) {
  for (auto _ : state) {
    QTextDocument document;
    benchmark::DoNotOptimize(ReadRtf(Document(), document));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Document().size()));
}
BENCHMARK(BM_ReadRtf1MB)->Unit(benchmark::kMillisecond);

void BM_WriteRtf1MB(benchmark::State& state) {
  QTextDocument document;
  ReadRtf(Document(), document);
  std::size_t written = 0;
  for (auto _ : state) {
    const std::string rtf = WriteRtf(document);
    written = rtf.size();
    benchmark::DoNotOptimize(rtf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(written));
}
BENCHMARK(BM_WriteRtf1MB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
