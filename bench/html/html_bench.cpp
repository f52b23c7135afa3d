// The note renderer's speed: parse and lay out a typical note (below 0.3 ms), notes of 10 KB, 100 KB and
// 1 MB (100 KB below 15 ms; the three show linear growth), drawing a laid-out typical note (below 1 ms),
// and hostile inputs at two sizes (linear growth).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/graphics/canvas.h"
#include "platform/html/layout.h"
#include "platform/html/renderer.h"

namespace {

constexpr double kCellWidth = 355;

// 300 Chinese characters with bold and coloured words and one image, as the editor writes a note.
std::string typicalNote() {
  const std::string sentence = "光合作用是植物利用光能把二氧化碳和水合成有机物并释放氧气的过程";  // 30 characters
  std::string html = "<div>";
  for (int i = 0; i < 10; ++i) {
    if (i % 3 == 0) html += "<b>" + sentence + "</b>";
    else if (i % 3 == 1) html += "<span style=\"color:#d0021b\">" + sentence + "</span>";
    else html += sentence;
    if (i == 4) html += "</div><div><img src=\"http://127.0.0.1:8700/images/202603/memo/5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8.jpg\" width=\"320\" height=\"240\"></div><div>";
  }
  return html + "</div>";
}

std::string noteOfSize(size_t bytes) {
  const std::string one = typicalNote();
  std::string html;
  while (html.size() < bytes) html += one;
  return html;
}

html::Options noteOptions() {
  html::Options options;
  options.textSizeMultiplier = 1.3f;
  options.maxImageSize = graphics::Size{285, 577};
  return options;
}

void parseAndLayOut(benchmark::State& state, const std::string& html) {
  const html::Options options = noteOptions();
  for (auto _ : state) {
    auto text = std::make_shared<const html::AttributedString>(html::render(html, options));
    html::Layout layout(text, kCellWidth);
    benchmark::DoNotOptimize(layout.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(html.size()));
  state.counters["bytes"] = double(html.size());
}

void BM_TypicalNoteParseAndLayOut(benchmark::State& state) { parseAndLayOut(state, typicalNote()); }
BENCHMARK(BM_TypicalNoteParseAndLayOut)->Unit(benchmark::kMicrosecond);

void BM_NoteBySizeParseAndLayOut(benchmark::State& state) { parseAndLayOut(state, noteOfSize(size_t(state.range(0)))); }
BENCHMARK(BM_NoteBySizeParseAndLayOut)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_NoteBySizeParseOnly(benchmark::State& state) {
  const std::string html = noteOfSize(size_t(state.range(0)));
  const html::Options options = noteOptions();
  for (auto _ : state) benchmark::DoNotOptimize(html::render(html, options));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(html.size()));
}
BENCHMARK(BM_NoteBySizeParseOnly)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_TypicalNoteDraw(benchmark::State& state) {
  auto text = std::make_shared<const html::AttributedString>(html::render(typicalNote(), noteOptions()));
  const html::Layout layout(text, kCellWidth);
  graphics::Canvas canvas(layout.size());
  for (auto _ : state) layout.draw(canvas, graphics::Point{0, 0});
  state.counters["height"] = layout.size().height;
}
BENCHMARK(BM_TypicalNoteDraw)->Unit(benchmark::kMicrosecond);

std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

void BM_HostileDeepNesting(benchmark::State& state) {
  parseAndLayOut(state, repeat("<div><span>", size_t(state.range(0))) + "x");
}
BENCHMARK(BM_HostileDeepNesting)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_HostileStrayEndTags(benchmark::State& state) {
  parseAndLayOut(state, "<b>x" + repeat("</i></p></div>", size_t(state.range(0))) + "y");
}
BENCHMARK(BM_HostileStrayEndTags)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_HostileManyAttributes(benchmark::State& state) {
  std::string html = "<img src=\"u\"";
  for (int64_t i = 0; i < state.range(0); ++i) html += " a" + std::to_string(i) + "=\"v\"";
  parseAndLayOut(state, html + ">");
}
BENCHMARK(BM_HostileManyAttributes)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_HostileHugeAttribute(benchmark::State& state) {
  parseAndLayOut(state, "<a href=\"" + std::string(size_t(state.range(0)), 'a') + "\">x</a>");
}
BENCHMARK(BM_HostileHugeAttribute)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
