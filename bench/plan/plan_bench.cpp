// The review plan and the review run on the notes of one user (ten subjects, 100 sets), each beside
// the floor: the same selection done with plain SQLite calls on the same file. The arguments are the
// notes in the store and how many of them are due: 100,000 notes with 1,000, 10,000 or 100,000 due,
// and one note in a hundred due at 10,000, 100,000 and 1,000,000 notes (where a set holds 10,000
// notes). Prints the goals as ratios and the growth from one size to the next. Run with
// --benchmark_repetitions=N to get medians and the spread on a busy machine.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_set>

#include "bench_data.h"
#include "model/data_model.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/user.h"
#include "plan/course_utils.h"
#include "plan/review_manager.h"
#include "plan/time_uitls.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/store/store.h"
#include "review/review_run.h"

namespace {

constexpr int kSets = 100;
constexpr int kSubjects = 10;
const char* const kUser = "user-1";
const char* const kSubject = "数学";  // catalogue index 1
constexpr const char* kDueDay = "2026-03-01";
// Every rebuild moves the clock a day on, some ten thousand days in a run: the notes not due stay so.
constexpr const char* kLaterDay = "2999-12-31";

std::shared_ptr<foundation::ManualClock> clock() {
  static const auto manual = [] {
    auto c = std::make_shared<foundation::ManualClock>(foundation::fromLocalTime({2026, 3, 10, 10, 0, 0}));
    foundation::Clock::install(c);
    return c;
  }();
  return manual;
}

void nextDay() { clock()->advance(std::chrono::hours(24)); }

std::string setId(int i) { return "set-" + std::to_string(i % kSets); }

void fill(Memo& memo, int i, int notes, int due) {
  memo.title = "<p>Question " + std::to_string(i) + ": what does the <b>term</b> mean here?</p>";
  memo.content = "<div>The answer to question " + std::to_string(i) + " explains the term with an example.</div>";
  const CourseInfo& course = kCourseCatalogue[i % kSets % kSubjects];
  memo.course_id = std::string(course.course_ids[0]);
  memo.course_name = std::string(course.name);
  memo.create_time = std::to_string(1770000000 + i);
  // Due notes spread evenly over the subjects (note i belongs to subject i % 10).
  memo.due_time = (i / kSubjects) % (notes / due) == 0 ? kDueDay : kLaterDay;
  memo.native_memo_id = std::to_string(1770000000000LL + i);
  memo.native_set_id = setId(i);
  memo.plan_update_time = "2026-03-01";
  memo.user_id = kUser;
  memo.allow_review = "1";
  memo.reviewed_times_in_plan = i % 3;
  memo.last_edit_time = 1770000000 + i;
}

// Makes the store of `notes` with `due` of them due current: a copy of its data file in a data folder
// of its own, made on first use, with the user logged in and the plan built.
void useStore(int notes, int due) {
  static std::pair<int, int> current;
  if (current == std::pair(notes, due)) return;
  clock();
  const auto name = std::to_string(notes) + "-" + std::to_string(due);
  auto folder = bench::scratch() / name;
  const bool fresh = std::filesystem::create_directories(folder);
  if (fresh) {
    auto data = bench::dataFile("plan-" + name + "-v2", dataModel(), [&](bench::Inserter& inserter) {
      Memo memo;
      for (int i = 0; i < notes; ++i) {
        fill(memo, i, notes, due);
        inserter.insert(memo);
      }
      for (int s = 0; s < kSets; ++s) {
        MemoSet set;
        set.native_set_id = setId(s);
        set.course_id = std::string(kCourseCatalogue[s % kSubjects].course_ids[1]);
        set.set_name = "set " + std::to_string(s);
        set.user_id = kUser;
        inserter.insert(set);
      }
      User user;
      user.user_id = kUser;
      user.isLogin = true;
      inserter.insert(user);
    });
    bench::copyDataFile(data, folder / (std::string(kStoreName) + ".sqlite"));
  }
  setenv("VARNELO_HOME", folder.c_str(), 1);
  setUpDataStore();
  current = {notes, due};
  ReviewManager::defaultValue();
}

void useStore(const benchmark::State& state) {
  useStore(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

std::filesystem::path storeFile() { return std::filesystem::path(getenv("VARNELO_HOME")) / "varnelo.sqlite"; }

// ---- plain SQLite: the floor ----

class Db {
 public:
  Db() {
    sqlite3_open(storeFile().c_str(), &db_);
    // The store's own settings.
    sqlite3_exec(db_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA mmap_size = 1073741824",
                 nullptr, nullptr, nullptr);
  }
  ~Db() {
    for (auto& [sql, s] : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  // A prepared statement, reset and with its bindings cleared.
  sqlite3_stmt* statement(const std::string& sql) {
    auto& s = statements_[sql];
    if (!s) sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return s;
  }
  void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
};

void bindText(sqlite3_stmt* s, int i, const std::string& text) {
  sqlite3_bind_text(s, i, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string text(sqlite3_stmt* s, int column) {
  const auto* p = sqlite3_column_text(s, column);
  return p ? reinterpret_cast<const char*>(p) : "";
}

std::string todayDash() { return TimeUitls::getCurrentTime_yyyy_MM_dd(); }

// A rebuild: per subject, the ids and due days of its notes in review in rowid order (as an index
// holds them: no sort), walked in C until the limit, then the ten rows written in one transaction.
// Out of line, so that a profiler can count one rebuild (callgrind --toggle-collect='*floorRebuild*').
[[gnu::noinline]] void floorRebuild(Db& db) {
  const std::string today = todayDash();
  std::vector<std::string> lists;
  for (const CourseInfo& course : kCourseCatalogue) {
    auto* s = db.statement(
        "SELECT native_memo_id, due_time FROM Memo WHERE user_id = ? AND course_name = ? AND allow_review = '1' "
        "AND isdelete = 0 ORDER BY _id");
    bindText(s, 1, kUser);
    bindText(s, 2, std::string(course.name));
    std::string list;
    int chosen = 0;
    while (chosen < ReviewManager::kDefaultMaxCount && sqlite3_step(s) == SQLITE_ROW) {
      if (text(s, 1) > today) continue;
      list += text(s, 0) + "#";
      ++chosen;
    }
    lists.push_back(std::move(list));
  }
  db.exec("BEGIN");
  for (size_t i = 0; i < lists.size(); ++i) {
    auto* s = db.statement("UPDATE ReviewPlain SET memos = ?, time = ? WHERE user_id = ? AND name = ?");
    bindText(s, 1, lists[i]);
    sqlite3_bind_int64(s, 2, std::stoll(TimeUitls::getCurrentTime_yyyyMMdd()));
    bindText(s, 3, kUser);
    bindText(s, 4, std::string(kCourseCatalogue[i].name));
    sqlite3_step(s);
  }
  db.exec("COMMIT");
}

std::vector<std::string> listOf(Db& db, const char* subject) {
  auto* s = db.statement("SELECT memos FROM ReviewPlain WHERE user_id = ? AND name = ?");
  bindText(s, 1, kUser);
  bindText(s, 2, subject);
  std::vector<std::string> ids;
  if (sqlite3_step(s) != SQLITE_ROW) return ids;
  std::string list = text(s, 0);
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find('#', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) ids.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return ids;
}

// The listed notes of a subject still planned and due, put in rowid order in memory (an ORDER BY would
// have SQLite walk the subject's notes in rowid order rather than seek the listed ids): every column read into the
// records the store hands out (the same work as the store, which returns records), or only the first
// match's existence when `firstOnly` (what the subjects-due query asks of each subject).
int floorToday(Db& db, const std::vector<std::string>& ids, const char* subject, bool firstOnly = false) {
  std::string places;
  for (size_t i = 0; i < ids.size(); ++i) places += i ? ", ?" : "?";
  auto* s = db.statement(std::string(firstOnly ? "SELECT 1" : "SELECT *") +
                         " FROM Memo WHERE user_id = ? AND course_name = ? AND allow_review = '1' AND "
                         "reviewed_times_in_plan < 3 AND isdelete = 0 AND due_time <= ? AND native_memo_id IN (" +
                         places + ")" + (firstOnly ? " LIMIT 1" : ""));
  bindText(s, 1, kUser);
  bindText(s, 2, subject);
  bindText(s, 3, todayDash());
  for (size_t i = 0; i < ids.size(); ++i) bindText(s, static_cast<int>(i) + 4, ids[i]);
  std::vector<std::pair<int64_t, std::shared_ptr<Memo>>> out;
  const auto& entity = Memo::entity();
  while (sqlite3_step(s) == SQLITE_ROW) {
    if (firstOnly) return 1;
    auto memo = std::make_shared<Memo>();
    for (size_t i = 0; i < entity.attributes().size(); ++i) {
      const int column = static_cast<int>(i) + 1;
      if (entity.attributes()[i].type != store::AttributeType::Text) {
        entity.set(memo.get(), i, store::Value(sqlite3_column_int64(s, column)));
      } else if (const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, column))) {
        entity.set(memo.get(), i, store::Value(std::string(t, static_cast<size_t>(sqlite3_column_bytes(s, column)))));
      }
    }
    out.emplace_back(sqlite3_column_int64(s, 0), std::move(memo));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return static_cast<int>(out.size());
}

// ---- benchmarks ----

void BM_Rebuild_Store(benchmark::State& state) {
  useStore(state);
  bench::SlowestOf slowest(state);
  for (auto _ : state) {
    nextDay();
    slowest.time([] { ReviewManager::defaultValue(); });
  }
}

void BM_Rebuild_Floor(benchmark::State& state) {
  useStore(state);
  Db db;
  for (auto _ : state) {
    nextDay();
    floorRebuild(db);
  }
}

void BM_Today_Store(benchmark::State& state) {
  useStore(state);
  ReviewManager::defaultValue();
  for (auto _ : state) benchmark::DoNotOptimize(ReviewManager::getReviewMemosArrayData_byCourseName_Today(kSubject));
}

void BM_Today_Floor(benchmark::State& state) {
  useStore(state);
  ReviewManager::defaultValue();
  Db db;
  for (auto _ : state) benchmark::DoNotOptimize(floorToday(db, listOf(db, kSubject), kSubject));
}

void BM_SubjectsDue_Store(benchmark::State& state) {
  useStore(state);
  ReviewManager::defaultValue();
  for (auto _ : state) benchmark::DoNotOptimize(ReviewManager::getReviewCoureDataArray_Today());
}

void BM_SubjectsDue_Floor(benchmark::State& state) {
  useStore(state);
  ReviewManager::defaultValue();
  Db db;
  for (auto _ : state) {
    int taken = 0;
    for (const CourseInfo& course : kCourseCatalogue) {
      std::string name(course.name);
      auto ids = listOf(db, name.c_str());
      taken += !ids.empty() && floorToday(db, ids, name.c_str(), true) > 0;
    }
    benchmark::DoNotOptimize(taken);
  }
}

// A kind-3 run over a set of 1,000 notes: each step answers the front note remembered and takes the
// next one. A run about to end is begun again outside the timing.
void BM_Answer_Store(benchmark::State& state) {
  useStore(state);
  auto run = std::make_unique<ReviewRun>();
  auto begin = [&] {
    run = std::make_unique<ReviewRun>();
    run->setReviewType(kReviewSetAll);
    run->setNative_set_id(setId(1));
    run->begin();
  };
  begin();
  for (auto _ : state) {
    if (run->dataArray().size() < 2) {
      state.PauseTiming();
      begin();
      state.ResumeTiming();
    }
    run->view_wasChosenWithDirection(kDirectionRemembered);
  }
}

// The same step in SQL, doing what the run does: the card's row found by its id and read whole into a
// record (the run's look-up refreshes its record), then, in one transaction, only the columns the answer
// changes: the step and due day for a note due (a note answered before is no longer due, so most steps
// write counters only), the count, the day of the first answer, the answer's marks. Then the next card
// of the set is taken, in the store's order; at the end of the set the walk starts over.
void BM_Answer_Floor(benchmark::State& state) {
  useStore(state);
  Db db;
  std::vector<std::string> cards;
  {
    auto* list = db.statement("SELECT native_memo_id FROM Memo WHERE user_id = ? AND native_set_id = ? AND "
                              "isdelete = 0 ORDER BY _id");
    bindText(list, 1, kUser);
    bindText(list, 2, setId(1));
    while (sqlite3_step(list) == SQLITE_ROW) cards.push_back(text(list, 0));
  }
  const auto& entity = Memo::entity();
  auto column = [&entity](const char* name) {
    for (size_t i = 0; i < entity.attributes().size(); ++i) {
      if (entity.attributes()[i].name == name) return static_cast<int>(i) + 1;  // after _id
    }
    return -1;
  };
  const int dueColumn = column("due_time"), stepColumn = column("reviewed_times_in_plan"),
            firstColumn = column("fistswitchtoleft"), modifiedColumn = column("reviewmodify"),
            uploadedColumn = column("is_upload"), modeColumn = column("review_mode"),
            resultColumn = column("review_result"), timeColumn = column("review_time");
  size_t next = 0;
  for (auto _ : state) {
    if (next + 2 > cards.size()) next = 0;
    auto* find = db.statement("SELECT * FROM Memo WHERE user_id = ? AND native_memo_id = ? AND isdelete = 0");
    bindText(find, 1, kUser);
    bindText(find, 2, cards[next++]);
    if (sqlite3_step(find) != SQLITE_ROW) {
      state.SkipWithError("a card of the set is missing");
      return;
    }
    auto memo = std::make_shared<Memo>();
    for (size_t i = 0; i < entity.attributes().size(); ++i) {
      const int c = static_cast<int>(i) + 1;
      if (entity.attributes()[i].type != store::AttributeType::Text) {
        entity.set(memo.get(), i, store::Value(sqlite3_column_int64(find, c)));
      } else if (const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(find, c))) {
        entity.set(memo.get(), i, store::Value(std::string(t, static_cast<size_t>(sqlite3_column_bytes(find, c)))));
      }
    }
    const int64_t rowid = sqlite3_column_int64(find, 0);
    const std::string due = text(find, dueColumn), first = text(find, firstColumn), mode = text(find, modeColumn),
                      result = text(find, resultColumn), time = text(find, timeColumn);
    const int64_t step = sqlite3_column_int64(find, stepColumn);
    const bool modified = sqlite3_column_int64(find, modifiedColumn) != 0;
    const bool uploaded = sqlite3_column_int64(find, uploadedColumn) != 0;
    sqlite3_reset(find);

    // The columns that change, as the store's save writes them (only those that differ).
    std::string set = "reviewed_times = reviewed_times + 1";
    std::vector<std::string> texts;
    auto change = [&](const char* name, const std::string& now, const std::string& before) {
      if (now == before) return;
      set += std::string(", ") + name + " = ?";
      texts.push_back(now);
    };
    if (TimeUitls::needReviewbyDueTime(std::optional<std::string>(due))) {
      const int64_t stepped = step > 1 ? 3 : step + 1;
      if (stepped != step) set += ", reviewed_times_in_plan = " + std::to_string(stepped);
      if (stepped >= 0 && stepped <= 3) {
        static const int kDays[] = {1, 3, 7, 3650};
        change("due_time", TimeUitls::currentDay_add(kDays[stepped]), due);
      }
    }
    const std::string today = TimeUitls::getCurrentTime_yyyyMMdd();
    if (first.size() < 3 || first < today) change("fistswitchtoleft", today, first);
    if (!modified) set += ", reviewmodify = 1";
    if (uploaded) set += ", is_upload = 0";
    change("review_mode", "random", mode);
    change("review_result", "1", result);
    change("review_time", TimeUitls::miao(), time);
    db.exec("BEGIN");
    auto* update = db.statement("UPDATE Memo SET " + set + " WHERE _id = ?");
    int index = 1;
    for (const auto& value : texts) bindText(update, index++, value);
    sqlite3_bind_int64(update, index, rowid);
    sqlite3_step(update);
    db.exec("COMMIT");
    benchmark::DoNotOptimize(memo);
  }
}

// {notes, due}: the due counts at 100,000 notes, then one note in a hundred due at each size.
void stores(benchmark::internal::Benchmark* b) {
  b->Args({100000, 1000})->Args({100000, 10000})->Args({100000, 100000});
  b->Args({10000, 100})->Args({1000000, 10000});
}

BENCHMARK(BM_Rebuild_Store)->Apply(stores)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild_Floor)->Apply(stores)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Today_Store)->Apply(stores)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Today_Floor)->Apply(stores)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubjectsDue_Store)->Apply(stores)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubjectsDue_Floor)->Apply(stores)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Answer_Store)->Apply(stores)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Answer_Floor)->Apply(stores)->Unit(benchmark::kMicrosecond);

// The goals and the growth, from the figures of the run.
void summarize(const bench::Figures& f) {
  const std::pair<const char*, const char*> operations[] = {{"Rebuild", "rebuild"},
                                                            {"Today", "\"Today\" of a subject"},
                                                            {"SubjectsDue", "\"Today\" subjects due"},
                                                            {"Answer", "answer"}};
  const std::string stores[] = {"10000/100", "100000/1000", "100000/10000", "100000/100000", "1000000/10000"};
  bench::Figures::heading("plan against its floor (notes/due)");
  for (const auto& [op, label] : operations) {
    for (const auto& store : stores) {
      // The goals: at 100,000 notes the rebuild within 1.5x and the "Today" queries within 2x of the floor.
      double goal = 0;
      if (store.starts_with("100000/")) goal = std::string(op) == "Rebuild" ? 1.5 : std::string(op) == "Answer" ? 0 : 2;
      f.ratio(std::string(label) + " " + store, std::string("BM_") + op + "_Store/" + store,
              std::string("BM_") + op + "_Floor/" + store, goal);
    }
  }
  bench::Figures::heading("time limits (us)");
  for (const auto& store : {"100000/1000", "100000/10000", "100000/100000"}) {
    f.figure(std::string("rebuild ") + store, std::string("BM_Rebuild_Store/") + store, 50000);
  }
  f.figure("answer, 10,000-note set, 1000000/10000", "BM_Answer_Store/1000000/10000", 1000);
  std::printf("\ngrowth with the store, one note in a hundred due (10,000 -> 100,000 -> 1,000,000 notes)\n");
  for (const auto& [op, label] : operations) {
    for (const char* side : {"Store", "Floor"}) {
      const std::string name = std::string("BM_") + op + "_" + side + "/";
      f.growth(std::string(label) + ", " + (side[0] == 'S' ? "store" : "floor"),
               {{name + "10000/100", 10000}, {name + "100000/1000", 100000}, {name + "1000000/10000", 1000000}});
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::fixAllocator();
  benchmark::Initialize(&argc, argv);
  foundation::LogCapture quiet;  // the run's debug lines
  bench::Figures figures;
  benchmark::RunSpecifiedBenchmarks(&figures);
  summarize(figures);
  store::cleanUp();
  bench::removeScratch();
  return 0;
}
