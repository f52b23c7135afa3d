// The note renderer's speed: parse and lay out a typical note (below 0.3 ms), notes of 10 KB, 100 KB and
// 1 MB (100 KB below 15 ms; the three show linear growth), drawing a laid-out typical note (below 1 ms),
// a 4 MB note opened as a card (below 300 ms) and laid out a slice at a time (each below a frame), and
// hostile inputs at two sizes (linear growth in time and in peak heap memory, "peak_MB").
#include <benchmark/benchmark.h>

#include <algorithm>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/canvas.h"
#include "platform/html/layout.h"
#include "platform/html/renderer.h"
#include "platform/html/text_view.h"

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

// Heap bytes in use and their peak, counted by the allocator below (every malloc of the process,
// pango's and the C++ runtime's included).
std::atomic<int64_t> heapInUse{0};
std::atomic<int64_t> heapPeak{0};

void counted(void* block, int64_t sign) {
  if (!block) return;
  const int64_t now = heapInUse.fetch_add(sign * int64_t(malloc_usable_size(block))) + sign * int64_t(malloc_usable_size(block));
  int64_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
}

// The peak heap memory a piece of work adds above what was in use when it started.
class PeakMemory {
 public:
  PeakMemory() : before_(heapInUse.load()) { heapPeak.store(before_); }
  double addedBytes() const { return double(std::max<int64_t>(0, heapPeak.load() - before_)); }

 private:
  int64_t before_;
};

html::Options noteOptions() {
  html::Options options;
  options.textSizeMultiplier = 1.3f;
  options.maxImageSize = graphics::Size{285, 577};
  return options;
}

void parseAndLayOut(benchmark::State& state, const std::string& html) {
  const html::Options options = noteOptions();
  const PeakMemory peak;
  for (auto _ : state) {
    auto text = std::make_shared<const html::AttributedString>(html::render(html, options));
    html::Layout layout(text, kCellWidth);
    benchmark::DoNotOptimize(layout.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(html.size()));
  state.counters["bytes"] = double(html.size());
  state.counters["peak_MB"] = peak.addedBytes() / (1 << 20);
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

// A note of the largest size the service accepts (4 MB), shown as a card: parsing, then the text view's
// incremental layout of the first screen and drawing it (below 300 ms; the whole layout for comparison),
// and one slice of the rest (below a frame, 16 ms).
constexpr size_t kLongNoteBytes = 4u << 20;
constexpr double kScreenHeight = 667;

void BM_LongNoteOpenCard(benchmark::State& state) {
  const std::string html = noteOfSize(kLongNoteBytes);
  const html::Options options = noteOptions();
  const PeakMemory peak;
  for (auto _ : state) {
    auto text = std::make_shared<const html::AttributedString>(html::render(html, options));
    auto view = html::AttributedTextView::create(graphics::Rect(0, 0, kCellWidth, kScreenHeight));
    view->setAttributedString(text);
    const double height = view->sizeThatFits(graphics::Size{kCellWidth, 0}).height;
    view->layoutIfNeeded();
    graphics::Canvas canvas(graphics::Size{kCellWidth, kScreenHeight});
    view->drawContent(canvas);
    benchmark::DoNotOptimize(height);
  }
  state.counters["peak_MB"] = peak.addedBytes() / (1 << 20);
}
BENCHMARK(BM_LongNoteOpenCard)->Unit(benchmark::kMillisecond);

void BM_LongNoteSlice(benchmark::State& state) {
  auto text = std::make_shared<const html::AttributedString>(html::render(noteOfSize(kLongNoteBytes), noteOptions()));
  auto layout = std::make_unique<html::Layout>(text, kCellWidth, html::Layout::Extent::Incremental);
  for (auto _ : state) {
    if (layout->layOutMore(html::AttributedTextView::kSliceBytes)) {
      state.PauseTiming();
      layout = std::make_unique<html::Layout>(text, kCellWidth, html::Layout::Extent::Incremental);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_LongNoteSlice)->Unit(benchmark::kMillisecond);

void BM_LongNoteWholeLayout(benchmark::State& state) { parseAndLayOut(state, noteOfSize(kLongNoteBytes)); }
BENCHMARK(BM_LongNoteWholeLayout)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// The process's allocator, counted: glibc's own functions do the work.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  counted(block, 1);
  return block;
}
void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  counted(block, 1);
  return block;
}
void* realloc(void* block, size_t size) {
  counted(block, -1);
  void* moved = __libc_realloc(block, size);
  counted(moved ? moved : (size == 0 ? nullptr : block), 1);
  return moved;
}
void free(void* block) {
  counted(block, -1);
  __libc_free(block);
}
void* memalign(size_t alignment, size_t size) {
  void* block = __libc_memalign(alignment, size);
  counted(block, 1);
  return block;
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  void* block = memalign(alignment, size);
  if (!block) return 12;  // ENOMEM
  *out = block;
  return 0;
}
}

BENCHMARK_MAIN();
