/*
 * Builds and caches the benchmarks' SQLite data files, keeps one scratch folder per process,
 * writes notes reply text and gathers the figures of a run. dataFile names a file by the model's
 * fingerprint, so a schema change yields a new file rather than reusing an old one. It builds
 * under a name carrying the process id and renames the file into place only when complete.
 * scratch() creates a process-wide static folder whose first construction sweeps folders left by
 * dead processes. Figures records each reported run as it arrives, and its printing methods read
 * only those records.
 */
#include "bench_data.h"

#include <malloc.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <variant>

#include "platform/store/store.h"

namespace bench {
namespace {

// SQLITE_DONE and SQLITE_ROW count as success so that this also wraps sqlite3_step. Any other
// status throws, carrying the failing SQL or step name and SQLite's message.
void check(sqlite3* db, int status, const char* what) {
  if (status != SQLITE_OK && status != SQLITE_DONE && status != SQLITE_ROW) {
    throw std::runtime_error(std::string("bench data: ") + what + ": " + sqlite3_errmsg(db));
  }
}

void exec(sqlite3* db, const std::string& sql) { check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), sql.c_str()); }

// The schema as the store makes it: a data file is rebuilt whenever it changes.
std::string fingerprint(const store::Model& model) {
  // The text joins the version, each entity's name, its attributes with their type numbers and
  // each index's column list, then hashes it to 16 hex digits. Changing any of these gives the
  // data file another name.
  std::string text = std::to_string(model.version);
  for (const auto* entity : model.entities) {
    text += "|" + entity->name();
    for (const auto& attribute : entity->attributes()) {
      text += "," + attribute.name + ":" + std::to_string(static_cast<int>(attribute.type));
    }
    for (const auto& index : entity->indexes()) {
      text += ";";
      for (const auto& name : index) text += name + ",";
    }
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016zx", std::hash<std::string>()(text));
  return hex;
}

// Returns column 0 of each row as text, in the order SQLite yields the rows.
std::vector<std::string> column(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  check(db, sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), sql);
  std::vector<std::string> out;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  }
  sqlite3_finalize(statement);
  return out;
}

}  // namespace

// Finalizes every cached statement; dataFile destroys the inserter before COMMIT and close.
Inserter::~Inserter() {
  for (auto& [entity, statement] : statements_) sqlite3_finalize(statement);
}

// One prepared statement per entity, made on first use and cached by the entity description's
// address. Its columns follow attributes() order, and each value binds at position i + 1 because
// SQLite parameters count from 1.
void Inserter::insert(const store::EntityDescription& entity, const void* record) {
  auto& statement = statements_[&entity];
  const auto& attributes = entity.attributes();
  if (statement == nullptr) {
    std::string columns;
    std::string places;
    for (const auto& attribute : attributes) {
      columns += (columns.empty() ? "\"" : ", \"") + attribute.name + "\"";
      places += places.empty() ? "?" : ", ?";
    }
    const std::string sql = "INSERT INTO \"" + entity.name() + "\" (" + columns + ") VALUES (" + places + ")";
    check(db_, sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), sql.c_str());
  }
  for (size_t i = 0; i < attributes.size(); ++i) {
    // An int64 binds as an integer and a string as text copied by SQLite; any other alternative
    // binds NULL.
    const auto value = entity.get(record, i);
    const int index = static_cast<int>(i) + 1;
    if (const auto* n = std::get_if<int64_t>(&value)) {
      sqlite3_bind_int64(statement, index, *n);
    } else if (const auto* t = std::get_if<std::string>(&value)) {
      sqlite3_bind_text(statement, index, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(statement, index);
    }
  }
  check(db_, sqlite3_step(statement), "insert");
  // Resetting lets the cached statement run again on the next record, whose bindings replace
  // these.
  sqlite3_reset(statement);
}

std::filesystem::path dataFile(const std::string& name, const store::Model& model,
                               const std::function<void(Inserter&)>& fill) {
  const std::filesystem::path folder = VARNELO_BENCH_DATA;
  const auto file = folder / (name + "-" + fingerprint(model) + ".sqlite");
  // An existing file is returned as it is: the fingerprint in its name already ties it to this
  // schema, but not to what `fill` writes.
  if (std::filesystem::exists(file)) return file;
  std::filesystem::create_directories(folder);
  std::fprintf(stderr, "building %s (once)...\n", file.filename().c_str());
  auto building = file;
  // Building under a name with the process id keeps two runs from writing one file. A build that
  // throws leaves only this name, which is never returned as data.
  building += ".building-" + std::to_string(::getpid());
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(building.string() + suffix);
  store::Store::open(building, model);  // the schema, exactly as the store makes it

  sqlite3* db = nullptr;
  check(db, sqlite3_open(building.c_str(), &db), "open");
  // Journal and sync are off during the build; a negative cache_size is in KiB, so the cache is
  // 256 MiB.
  exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -262144");
  // Loading the rows first and sorting each index once is many times faster than keeping the indexes
  // up to date row by row.
  const auto indexes = column(db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
  for (const auto& index : column(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")) {
    exec(db, "DROP INDEX \"" + index + "\"");
  }
  exec(db, "BEGIN");
  {
    Inserter inserter(db);
    fill(inserter);
  }
  exec(db, "COMMIT");
  for (const auto& index : indexes) exec(db, index);
  // WAL mode is recorded in the file itself, so copies of it open in WAL mode.
  exec(db, "PRAGMA journal_mode = WAL");
  sqlite3_close(db);
  std::filesystem::rename(building, file);
  return file;
}

void copyDataFile(const std::filesystem::path& data, const std::filesystem::path& file) {
  // A stale -wal or -shm left from an earlier copy would otherwise pair with the new file, and
  // copy_file fails on an existing target.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  std::filesystem::copy_file(data, file);
}

namespace {

constexpr std::string_view kScratchPrefix = "varnelo-bench-";

// Removes the scratch folders of benchmark runs that ended without removing theirs (interrupted ones):
// those whose process no longer exists.
void removeAbandonedScratch() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), error)) {
    const auto name = entry.path().filename().string();
    if (!name.starts_with(kScratchPrefix)) continue;
    const auto digits = name.substr(kScratchPrefix.size());
    // Only names of the form prefix plus digits are taken as process ids.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const auto pid = static_cast<pid_t>(std::stol(digits));
    // ESRCH means no such process; EPERM means the process exists under another user, so its
    // folder stays.
    if (::kill(pid, 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), error);
  }
}

// The scratch folder of this process, removed when the process exits (a benchmark that failed included);
// a process killed before that leaves it to the next run's removeAbandonedScratch.
struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() {
    // The sweep runs first; this process's own folder is never removed by it, since this process
    // is alive.
    removeAbandonedScratch();
    path = std::filesystem::temp_directory_path() / (std::string(kScratchPrefix) + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

}  // namespace

std::filesystem::path scratch() {
  // A function-local static is made on first call and destroyed at normal exit. A child that ends
  // with _exit skips the destructor and leaves the parent's folder in place.
  static const ScratchFolder folder;
  return folder.path;
}

std::string notesReplyText(int count, std::size_t fillerBytes) {
  // The filler goes into the content just after the question number, so each note grows by exactly
  // fillerBytes.
  const std::string filler(fillerBytes, 'a');
  std::string text = R"({"response_code":10000,"response_data":[)";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    text += R"({"native_memo_id":")" + std::to_string(1773108000000LL + i) + R"(","native_set_id":")" +
            std::to_string(1773100000 + i % 100) + R"(","memo_id":"m)" + n + R"(","title":"<p>Question )" + n +
            R"(</p>","content":"<div>The answer to question )" + n + filler +
            R"(, with an example.</div>","img":"","wiki_id":"","allow_review":"1","create_time":"1773108000",)"
            R"("plan_update_time":"2026-03-09","due_time":"2026-03-12","forgotten_times":1,"reviewed_times":2,)"
            R"("reviewed_times_in_plan":1,"last_edit_time":)" +
            std::to_string(1773108000 + i) + "},";
  }
  // Drops the last comma so the array is valid JSON; with count 0 there is none and the array
  // stays empty.
  if (count > 0) text.pop_back();
  text += R"(],"response_error_message":""})";
  return text;
}

// Sets a 64 MiB mmap threshold, trims only when more than 1 GiB is free at the top and pads each
// heap growth by 16 MiB.
void fixAllocator() {
  ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  ::mallopt(M_TOP_PAD, 16 << 20);
}

std::filesystem::path scratchFolder(const std::string& name) {
  auto path = scratch() / name;
  std::filesystem::create_directories(path);
  return path;
}

void removeScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch(), ignored);
}

void runBenchmarksOnTheStore(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The store is closed before the scratch folder, which holds its files, is removed.
  store::cleanUp();
  removeScratch();
}

namespace {

std::string nameOf(const benchmark::BenchmarkReporter::Run& run) {
  return run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
}

double microseconds(const benchmark::BenchmarkReporter::Run& run) {
  // GetTimeUnitMultiplier gives units per second; for example, 2.5 ms becomes 2.5 × 1e6 / 1e3 =
  // 2500 us.
  return run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
         benchmark::GetTimeUnitMultiplier(run.time_unit);
}

}  // namespace

void Figures::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const auto& run : runs) {
    // Failed runs are never recorded, so operator[] reports them as not run.
    if (run.error_occurred) continue;
    const auto name = nameOf(run);
    if (run.run_type == Run::RT_Iteration) {
      // A repeated benchmark's median replaces this below.
      if (!figures_.contains(name) || run.repetitions <= 1) figures_[name] = microseconds(run);
      // Both maps start at 0 on a new name, so the max keeps the largest value seen across
      // repetitions.
      slowest_[name] = std::max(slowest_[name], microseconds(run));
      if (const auto counter = run.counters.find(std::string(kSlowestCounter)); counter != run.counters.end()) {
        slowestOne_[name] = std::max(slowestOne_[name], counter->second.value);
      }
    } else if (run.aggregate_name == "median") {
      figures_[name] = microseconds(run);
    }
  }
}

double Figures::operator[](const std::string& name) const {
  auto found = figures_.find(name);
  // -1 marks a benchmark that did not run; recorded times are never negative.
  return found == figures_.end() ? -1 : found->second;
}

void Figures::heading(const char* title) {
  std::printf("\n%-34s %12s %12s %8s  %s\n", title, "store (us)", "floor (us)", "ratio", "goal");
}

void Figures::ratio(const std::string& label, const std::string& store, const std::string& floor, double goal) const {
  const double s = (*this)[store];
  const double f = (*this)[floor];
  // A pair is printed only when both benchmarks ran; with goal 0 the line carries no verdict.
  if (s < 0 || f < 0) return;
  const double r = s / f;
  if (goal > 0) {
    std::printf("%-34s %12.1f %12.1f %8.2f  <= %.2f %s\n", label.c_str(), s, f, r, goal, r <= goal ? "held" : "MISSED");
  } else {
    std::printf("%-34s %12.1f %12.1f %8.2f\n", label.c_str(), s, f, r);
  }
}

void Figures::figure(const std::string& label, const std::string& name, double limit) const {
  const double median = (*this)[name];
  if (median < 0) return;
  auto found = slowest_.find(name);
  // Without a recorded slowest run, the median stands in as the slowest.
  const double slowest = found == slowest_.end() ? median : found->second;
  if (limit > 0) {
    std::printf("%-34s %12.1f %12s slowest run %.1f  < %.0f %s\n", label.c_str(), median, "", slowest, limit,
                slowest < limit ? "held" : "MISSED");
  } else {
    std::printf("%-34s %12.1f %12s slowest run %.1f\n", label.c_str(), median, "", slowest);
  }
  if (auto one = slowestOne_.find(name); one != slowestOne_.end()) {
    std::printf("%-34s %12s %12s slowest single operation %.1f\n", "", "", "", one->second);
  }
}

void Figures::growth(const std::string& label, const std::vector<std::pair<std::string, int64_t>>& names) const {
  std::string line;
  // previous advances only past entries that ran, so each ratio compares neighbouring entries that
  // ran. For example, 1000: 10 us then 10000: 120 us prints "x12.00 (size x10)".
  const std::pair<std::string, int64_t>* previous = nullptr;
  for (const auto& entry : names) {
    const double figure = (*this)[entry.first];
    if (figure < 0) continue;
    char piece[96];
    if (previous == nullptr) {
      std::snprintf(piece, sizeof piece, "%lld: %.1f us", static_cast<long long>(entry.second), figure);
    } else {
      std::snprintf(piece, sizeof piece, "  -> %lld: x%.2f (size x%.0f)", static_cast<long long>(entry.second),
                    figure / (*this)[previous->first],
                    static_cast<double>(entry.second) / static_cast<double>(previous->second));
    }
    line += piece;
    previous = &entry;
  }
  if (!line.empty()) std::printf("%-34s %s\n", label.c_str(), line.c_str());
}

}  // namespace bench
