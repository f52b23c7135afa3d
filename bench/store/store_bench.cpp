// The object store against plain SQLite calls on the same file (the floor), on 10,000, 100,000 and
// 1,000,000 notes of one user over ten subjects and fifty sets (the first argument of each benchmark).
// Prints each figure with its ratio to the floor, the goals, and the growth from one size to the next.
// Run with --benchmark_repetitions=N to get medians and the spread on a busy machine.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

#include "bench_data.h"
#include "model/data_model.h"
#include "model/memo.h"
#include "platform/store/store.h"

namespace {

// Note i belongs to subject i % 10 and to set i % 50, so each subject holds a tenth of the notes.
constexpr int kSubjects = 10;
constexpr int kSets = 50;
const char* const kUser = "user-1";
// One subject's notes that are not deleted; every fetch and count below asks for subject-3.
const char* const kSubjectQuery = "user_id == %@ AND course_name == %@ AND isdelete == %@";

// Example: note 13 gives "subject-3".
std::string subjectName(int i) { return "subject-" + std::to_string(i % kSubjects); }

// Fills every field from i alone, so a note's content depends only on its number. Note 5000, for
// instance, gets native_memo_id "1770000005000" and last_edit_time 1770005000.
void fill(Memo& memo, int i) {
  memo.title = "<p>Question " + std::to_string(i) + ": what does the <b>term</b> mean here?</p>";
  memo.content = "<div>The answer to question " + std::to_string(i) +
                 " explains the term with an example, a counter-example and a short rule to remember.</div>";
  memo.course_id = std::to_string(i % kSubjects);
  memo.course_name = subjectName(i);
  memo.create_time = std::to_string(1770000000 + i);
  memo.due_time = "2026-03-11";
  memo.native_memo_id = std::to_string(1770000000000LL + i);
  memo.native_set_id = "set-" + std::to_string(i % kSets);
  memo.plan_update_time = "2026-03-10";
  memo.user_id = kUser;
  memo.allow_review = "1";
  memo.last_edit_time = 1770000000 + i;
}

// The WAL and shared-memory side files are removed too, so that a new file never starts with pages
// left over from an earlier one.
std::filesystem::path freshFile(const std::string& name) {
  auto file = bench::scratch() / name;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  return file;
}

// A copy of the file with the model's schema and `notes` notes, made once per run.
std::filesystem::path populated(int64_t notes) {
  // One prepared file per size, reused by every benchmark of that size; an empty path means the
  // file is not yet made.
  static std::map<int64_t, std::filesystem::path> files;
  auto& file = files[notes];
  if (file.empty()) {
    // The builder inserts notes 0 to notes-1 with fill, one Memo reused for every insert.
    auto data = bench::dataFile("store-" + std::to_string(notes) + "-v1", dataModel(), [&](bench::Inserter& inserter) {
      Memo memo;
      for (int i = 0; i < notes; ++i) {
        fill(memo, i);
        inserter.insert(memo);
      }
    });
    file = freshFile("notes-" + std::to_string(notes) + ".sqlite");
    // The benchmarks open this copy, so the save benchmarks write into the copy.
    bench::copyDataFile(data, file);
  }
  return file;
}

std::vector<Memo> memosOf(int64_t notes) {
  // Builds the same records as the store path, with no store involved.
  std::vector<Memo> memos(static_cast<size_t>(notes));
  for (int i = 0; i < notes; ++i) fill(memos[i], i);
  return memos;
}

// ---- plain SQLite: the floor ----

struct Db {
  explicit Db(const std::filesystem::path& file) {
    sqlite3_open(file.c_str(), &db);
    // The store's own settings, memory map included.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA mmap_size = 1073741824", nullptr,
                 nullptr, nullptr);
  }
  ~Db() { sqlite3_close(db); }
  // A length of -1 has SQLite read the SQL up to its terminating NUL.
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    return s;
  }
  void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  sqlite3* db = nullptr;
};

std::string memoColumns() {
  std::string columns;
  // Quoted names in the entity's attribute order, for example "title", "content". bindMemo binds
  // in this same order.
  for (const auto& a : Memo::entity().attributes()) columns += (columns.empty() ? "\"" : ", \"") + a.name + "\"";
  return columns;
}

void bindMemo(sqlite3_stmt* s, const Memo& m) {
  const auto& entity = Memo::entity();
  for (size_t i = 0; i < entity.attributes().size(); ++i) {
    auto value = entity.get(&m, i);
    // SQLite numbers its parameters from 1, so attribute i goes to parameter i+1.
    int index = static_cast<int>(i) + 1;
    if (auto* n = std::get_if<int64_t>(&value)) {
      sqlite3_bind_int64(s, index, *n);
    } else if (auto* t = std::get_if<std::string>(&value)) {
      // SQLITE_TRANSIENT has SQLite copy the text, because the string belongs to a value that ends
      // with this pass of the loop.
      sqlite3_bind_text(s, index, t->c_str(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(s, index);
    }
  }
}

// The store builds its records inside the timed loop; so does the floor.
void BM_Insert_Floor(benchmark::State& state) {
  for (auto _ : state) {
    // Making the file, its schema and the placeholder list stays outside the timed part.
    state.PauseTiming();
    auto file = freshFile("floor-insert.sqlite");
    store::Store::open(file, dataModel());  // the same schema and indexes
    Db db(file);
    std::string places;
    // One "?" for each attribute, separated by commas: "?, ?, ?" for three.
    for (size_t i = 0; i < Memo::entity().attributes().size(); ++i) places += i ? ", ?" : "?";
    state.ResumeTiming();
    const auto memos = memosOf(state.range(0));
    sqlite3_stmt* s = db.prepare("INSERT INTO Memo (" + memoColumns() + ") VALUES (" + places + ")");
    // A single transaction around every insert, so there is one commit for the whole batch.
    db.exec("BEGIN");
    for (const auto& m : memos) {
      bindMemo(s, m);
      sqlite3_step(s);
      // Reset lets the same statement run again; each call to bindMemo replaces every binding.
      sqlite3_reset(s);
    }
    db.exec("COMMIT");
    sqlite3_finalize(s);
  }
}

void BM_Insert_Store(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto file = freshFile("store-insert.sqlite");
    store::Context context(store::Store::open(file, dataModel()), false);
    state.ResumeTiming();
    {
      // The created notes are held until the save; when this scope closes they are released,
      // inside the timed part.
      std::vector<std::shared_ptr<Memo>> keep;
      keep.reserve(static_cast<size_t>(state.range(0)));
      for (int i = 0; i < state.range(0); ++i) fill(*keep.emplace_back(context.create<Memo>()), i);
      context.saveThrough();
    }
  }
}

// The floor builds the same records the store hands out, each column assigned straight to its member.
using Member = std::variant<store::Text Memo::*, store::Integer Memo::*, store::Flag Memo::*>;
// Member k receives result column k+1, because column 0 is "_id". The list must follow the
// entity's attribute order used by memoColumns, or values land in the wrong members.
const Member kMembers[] = {
    &Memo::title, &Memo::content, &Memo::img, &Memo::course_id, &Memo::course_name, &Memo::create_time,
    &Memo::due_time, &Memo::fistswitchtoleft, &Memo::forgotten_times, &Memo::is_upload, &Memo::isdelete,
    &Memo::last_edit_time, &Memo::memo_id, &Memo::modify, &Memo::native_memo_id, &Memo::native_set_id,
    &Memo::plan_update_time, &Memo::reviewed_times, &Memo::reviewed_times_in_plan, &Memo::reviewmodify,
    &Memo::user_id, &Memo::wiki_id, &Memo::review_mode, &Memo::review_time, &Memo::review_result,
    &Memo::allow_review, &Memo::activity_status_change};

void BM_FetchSubject_Floor(benchmark::State& state) {
  Db db(populated(state.range(0)));
  // The rows as the index finds them, put in rowid order in memory: an ORDER BY would have SQLite sort
  // the whole rows, which spills to temporary files past some ten thousand of them.
  sqlite3_stmt* s = db.prepare("SELECT \"_id\", " + memoColumns() +
                               " FROM Memo WHERE user_id IS ? AND course_name IS ? AND isdelete IS ?");
  for (auto _ : state) {
    std::vector<std::pair<int64_t, std::shared_ptr<Memo>>> out;
    // Every parameter is bound again in each iteration before the first step.
    sqlite3_bind_text(s, 1, kUser, -1, SQLITE_STATIC);
    std::string subject = subjectName(3);
    sqlite3_bind_text(s, 2, subject.c_str(), -1, SQLITE_STATIC);
    // isdelete is bound as 0, matching the store query's false.
    sqlite3_bind_int64(s, 3, 0);
    while (sqlite3_step(s) == SQLITE_ROW) {
      auto m = std::make_shared<Memo>();
      int c = 1;
      for (const auto& member : kMembers) {
        std::visit(
            [&](auto p) {
              using T = typename std::decay_t<decltype(m.get()->*p)>::value_type;
              if constexpr (std::is_same_v<T, store::Text::value_type>) {
                // A NULL column gives a null pointer here, and the member keeps its default.
                if (auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c))) {
                  m.get()->*p = std::string(t, static_cast<size_t>(sqlite3_column_bytes(s, c)));
                }
              } else {
                m.get()->*p = static_cast<T>(sqlite3_column_int64(s, c));
              }
            },
            member);
        ++c;
      }
      // The rowid travels with the record so the results can be put in rowid order.
      out.emplace_back(sqlite3_column_int64(s, 0), std::move(m));
    }
    sqlite3_reset(s);
    // A single linear pass skips the sort whenever the rows already arrived in rowid order.
    if (!std::is_sorted(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; })) {
      std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; });
    }
    benchmark::DoNotOptimize(out);
  }
  sqlite3_finalize(s);
}

void BM_FetchSubject_Store(benchmark::State& state) {
  store::Context context(store::Store::open(populated(state.range(0)), dataModel()), false);
  for (auto _ : state) {
    auto out = context.findAll<Memo>(kSubjectQuery, {kUser, subjectName(3), false});
    benchmark::DoNotOptimize(out);
  }
}

void BM_Count_Floor(benchmark::State& state) {
  Db db(populated(state.range(0)));
  sqlite3_stmt* s = db.prepare("SELECT COUNT(*) FROM Memo WHERE user_id IS ? AND course_name IS ? AND isdelete IS ?");
  for (auto _ : state) {
    sqlite3_bind_text(s, 1, kUser, -1, SQLITE_STATIC);
    std::string subject = subjectName(3);
    sqlite3_bind_text(s, 2, subject.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(s, 3, 0);
    sqlite3_step(s);
    benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
}

void BM_Count_Store(benchmark::State& state) {
  store::Context context(store::Store::open(populated(state.range(0)), dataModel()), false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(context.count<Memo>(kSubjectQuery, {kUser, subjectName(3), false}));
  }
}

void BM_SaveOne_Floor(benchmark::State& state) {
  Db db(populated(state.range(0)));
  // Every iteration rewrites the row whose "_id" is 5000, with a count that rises each time.
  sqlite3_stmt* s = db.prepare("UPDATE Memo SET reviewed_times = ? WHERE \"_id\" = ?");
  int64_t n = 0;
  for (auto _ : state) {
    // BEGIN IMMEDIATE takes the write lock at once, and each iteration commits its one-row change.
    db.exec("BEGIN IMMEDIATE");
    sqlite3_bind_int64(s, 1, ++n);
    sqlite3_bind_int64(s, 2, 5000);
    sqlite3_step(s);
    sqlite3_reset(s);
    db.exec("COMMIT");
  }
  sqlite3_finalize(s);
}

// A screen holds the first state.range(0) notes (a list it fetched) and one answer changes one of them
// and saves: the cost should follow what changed, not what is held.
void BM_SaveOne_Store(benchmark::State& state) {
  store::Context context(store::Store::open(populated(state.range(0)), dataModel()), false);
  // Example: with range(1) = 10,000 the bound is 1770010000, which fetches notes 0 to 9,999. With
  // 0 the max makes it 1770005001, which fetches notes 0 to 5,000.
  auto held = context.findAll<Memo>("user_id == %@ AND last_edit_time < %@",
                                    {kUser, 1770000000 + std::max<int64_t>(state.range(1), 5001)});
  // Cuts the fetch to the first range(1) notes; with range(1) = 0 nothing is held.
  held.resize(static_cast<size_t>(state.range(1)));
  // Note 5000, the one the loop below changes.
  auto memo = context.findFirst<Memo>("user_id == %@ AND native_memo_id == %@", {kUser, "1770000005000"});
  int64_t n = 0;
  for (auto _ : state) {
    memo->reviewed_times = ++n;
    context.saveThrough();
  }
  // The held list plus the changed note: 1, 10,001 or 100,000.
  state.counters["held"] = static_cast<double>(held.size() + 1);
}

constexpr int64_t kSizes[] = {10000, 100000, 1000000};

// Inserting a million notes through either path takes seconds per run: sizes up to 100,000.
void insertSizes(benchmark::internal::Benchmark* b) { b->Arg(10000)->Arg(100000); }
void sizes(benchmark::internal::Benchmark* b) {
  for (auto notes : kSizes) b->Arg(notes);
}
// The store of 100,000 notes, holding one note, 10,000 or every note.
void held(benchmark::internal::Benchmark* b) { b->Args({100000, 0})->Args({100000, 10000})->Args({100000, 99999}); }

// Three fixed iterations, since each one inserts the whole set of notes again.
BENCHMARK(BM_Insert_Floor)->Apply(insertSizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Insert_Store)->Apply(insertSizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FetchSubject_Floor)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchSubject_Store)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Count_Floor)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Count_Store)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveOne_Floor)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveOne_Store)->Apply(held)->Unit(benchmark::kMicrosecond);

// The goals and the growth, from the figures of the run.
void summarize(const bench::Figures& f) {
  bench::Figures::heading("store against its floor");
  for (auto notes : {10000, 100000}) {
    const auto n = std::to_string(notes);
    // Each argument is a run's name, the benchmark's name and its arguments joined by "/", as
    // Google Benchmark names its runs.
    f.ratio("insert " + n + " notes", "BM_Insert_Store/" + n, "BM_Insert_Floor/" + n);
  }
  for (auto notes : kSizes) {
    const auto n = std::to_string(notes);
    f.ratio("fetch a tenth of " + n, "BM_FetchSubject_Store/" + n, "BM_FetchSubject_Floor/" + n);
    f.ratio("count a tenth of " + n, "BM_Count_Store/" + n, "BM_Count_Floor/" + n);
  }
  f.ratio("save one, 1 held", "BM_SaveOne_Store/100000/0", "BM_SaveOne_Floor/100000");
  bench::Figures::heading("a save costs what changed");
  f.ratio("save one, 10,000 held / 1 held", "BM_SaveOne_Store/100000/10000", "BM_SaveOne_Store/100000/0", 1.5);
  f.ratio("save one, 100,000 held / 1 held", "BM_SaveOne_Store/100000/99999", "BM_SaveOne_Store/100000/0", 1.5);
  std::printf("\ngrowth with the store (10,000 -> 100,000 -> 1,000,000 notes)\n");
  auto bySize = [](const std::string& name) {
    std::vector<std::pair<std::string, int64_t>> out;
    // Each run is paired with its note count, so growth relates time to size.
    for (auto notes : kSizes) out.emplace_back(name + "/" + std::to_string(notes), notes);
    return out;
  };
  f.growth("fetch a tenth, store", bySize("BM_FetchSubject_Store"));
  f.growth("fetch a tenth, floor", bySize("BM_FetchSubject_Floor"));
  f.growth("count a tenth, store", bySize("BM_Count_Store"));
  f.growth("count a tenth, floor", bySize("BM_Count_Floor"));
  f.growth("insert, store", {{"BM_Insert_Store/10000", 10000}, {"BM_Insert_Store/100000", 100000}});
  f.growth("insert, floor", {{"BM_Insert_Floor/10000", 10000}, {"BM_Insert_Floor/100000", 100000}});
}

}  // namespace

int main(int argc, char** argv) {
  bench::fixAllocator();
  benchmark::Initialize(&argc, argv);
  bench::Figures figures;
  // Figures receives every run's results, and summarize reads them once all benchmarks are done.
  benchmark::RunSpecifiedBenchmarks(&figures);
  summarize(figures);
  // Runs after summarize, once no benchmark needs the scratch files.
  bench::removeScratch();
  return 0;
}
