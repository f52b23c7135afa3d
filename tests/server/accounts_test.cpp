// Accounts, sessions, password storage, password resets and feedback.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <fstream>
#include <iterator>

#include "server/sqlite.h"
#include "service_client.h"

namespace servertest {
namespace {

using devserver::Form;

// Every path that needs a session, with fields that would otherwise be accepted.
std::vector<std::pair<std::string, Form>> sessionPaths() {
  // Each form would pass the path's field checks, so any refusal in the session tests comes from
  // the session alone. The forms built by setForm and noteForm get their session from withSession.
  return {
      {"/user/feedback", {{"contact", "qq 12345"}, {"feedback_content", "好用"}}},
      {"/memo_set/all_sets", {}},
      {"/memo_set/create", setForm("", "1", "s")},
      {"/memo_set/modify", setForm("", "1", "s")},
      {"/memo_set/discard", {{"native_set_id", "1"}}},
      {"/memo/all_my_memos", {}},
      {"/memo/add_memo", noteForm("", "1", "t")},
      {"/memo/modify_memo", {{"memo_id", "x"}}},
      {"/memo/update_all_fields", {{"memo_id", "x"}}},
      {"/memo/discard", {{"memo_id", "x"}}},
      {"/memo/update_review", {{"memo_review_data", "[]"}}},
      {"/memo/change_review_status", {{"memo_id", "x"}, {"action", "activate"}}},
      {"/memo/upload_token", {}},
      {"/review/log_detail", {{"review_log", "[]"}}},
      {"/tag/subject_list", {{"phase", "3"}}},
      {"/tag/tag_list", {{"subject_id", "1"}}},
      {"/wiki/wiki_list", {{"tag_id", "103"}}},
  };
}

// Replaces any session_id already in the form. An empty session leaves the field out entirely
// rather than sending an empty value.
Form withSession(Form form, const std::string& session) {
  form.erase("session_id");
  if (!session.empty()) form["session_id"] = session;
  return form;
}

TEST_F(ServiceTest, RegistrationAnswersTheAccountWithASession) {
  const json account = registerUser("li.lei@example.cn");
  EXPECT_EQ(account["email"], "li.lei@example.cn");
  EXPECT_EQ(account["education_phase"], "3");
  EXPECT_EQ(account["nickname"], "li.lei");
  // The user id must have at least two characters, and the session id must be exactly 32.
  EXPECT_GE(account["user_id"].get<std::string>().size(), 2u);
  EXPECT_EQ(account["session_id"].get<std::string>().size(), 32u);
  // These keys must come back as strings even though registration never sets them.
  for (const char* key : {"phone_mask", "reminder_value"}) EXPECT_TRUE(account[key].is_string()) << key;
  // The server's own lookup by address must agree with the id in the reply.
  EXPECT_EQ(server_.userIdForEmail("li.lei@example.cn"), account["user_id"].get<std::string>());
}

TEST_F(ServiceTest, RegisteringAnAddressTwiceIsRefused) {
  registerUser("li.lei@example.cn");
  const json reply = client_.call("/user/register", {{"username", "li.lei@example.cn"}, {"password", kDigest}});
  EXPECT_EQ(reply["response_code"], devserver::kAccountExists);
  EXPECT_FALSE(reply["response_error_message"].get<std::string>().empty());
}

TEST_F(ServiceTest, BadAccountRequestsAreRefusedWithAMessage) {
  registerUser("li.lei@example.cn");
  // Refused requests, one fault each. Register fails with no username, with an address that has no
  // @, with a short password, or with a 40-character one containing non-hex 'g'. Login fails with
  // no password. A well-formed but wrong password and an unknown address get the same code. Oauth
  // is refused for platform 1 without a name, for platform 2, and for an empty open_id. A reset is
  // refused for an empty email.
  const std::vector<std::tuple<std::string, Form, int>> cases = {
      {"/user/register", {{"password", kDigest}}, devserver::kBadRequest},
      {"/user/register", {{"username", "no-at-sign"}, {"password", kDigest}}, devserver::kBadRequest},
      {"/user/register", {{"username", "a@b.cn"}, {"password", "secret"}}, devserver::kBadRequest},
      {"/user/register", {{"username", "a@b.cn"}, {"password", std::string(40, 'g')}}, devserver::kBadRequest},
      {"/user/login", {{"username", "li.lei@example.cn"}}, devserver::kBadRequest},
      {"/user/login", {{"username", "li.lei@example.cn"}, {"password", std::string(40, 'a')}},
       devserver::kWrongCredentials},
      {"/user/login", {{"username", "nobody@example.cn"}, {"password", kDigest}}, devserver::kWrongCredentials},
      {"/user/oauth_login", {{"open_id", "o1"}, {"access_token", "t"}, {"platform", "1"}}, devserver::kBadRequest},
      {"/user/oauth_login", {{"open_id", "o1"}, {"access_token", "t"}, {"platform", "2"}, {"name", "n"}},
       devserver::kBadRequest},
      {"/user/oauth_login", {{"open_id", ""}, {"access_token", "t"}, {"platform", "1"}, {"name", "n"}},
       devserver::kBadRequest},
      {"/user/forget_passwd", {{"email", ""}}, devserver::kBadRequest},
  };
  for (const auto& [path, form, code] : cases) {
    const json reply = client_.call(path, form);
    EXPECT_EQ(reply["response_code"], code) << path << " " << json(form).dump();
    // Every refusal must carry a non-empty message as well as its code.
    EXPECT_FALSE(reply["response_error_message"].get<std::string>().empty()) << path;
  }
}

TEST_F(ServiceTest, LoginWithTheDigestOpensANewSession) {
  const json account = registerUser("li.lei@example.cn");
  const json reply = client_.call("/user/login", {{"username", "li.lei@example.cn"}, {"password", kDigest}});
  ASSERT_EQ(reply["response_code"], devserver::kOk);
  EXPECT_EQ(reply["response_data"]["user_id"], account["user_id"]);
  // Each login issues a new session, different from the one given at registration.
  EXPECT_NE(reply["response_data"]["session_id"], account["session_id"]);
}

TEST_F(ServiceTest, ALoginOnAnotherPhoneEndsTheOlderSessionOnEveryPath) {
  const std::string older = sessionOf("li.lei@example.cn");
  const json login = client_.call("/user/login", {{"username", "li.lei@example.cn"}, {"password", kDigest}});
  const std::string newer = login["response_data"]["session_id"];
  // Every path answers the replaced session with kSignedInElsewhere, not kNotLoggedIn, which keeps
  // a replaced session apart from an unknown one.
  for (const auto& [path, form] : sessionPaths()) {
    const json reply = client_.call(path, withSession(form, older));
    EXPECT_EQ(reply["response_code"], devserver::kSignedInElsewhere) << path;
    EXPECT_FALSE(reply["response_error_message"].get<std::string>().empty()) << path;
  }
  // Only the older session is refused; the newer one works.
  EXPECT_EQ(client_.call("/memo_set/all_sets", {{"session_id", newer}})["response_code"], devserver::kOk);
}

TEST_F(ServiceTest, PathsThatNeedASessionRefuseNoneAndUnknownOnes) {
  for (const auto& [path, form] : sessionPaths()) {
    // The empty string sends no session field. The second value has the 32-character shape of a
    // real id but was never issued. Both must get kNotLoggedIn.
    for (const std::string session : {"", "0123456789abcdef0123456789abcdef"}) {
      const json reply = client_.call(path, withSession(form, session));
      EXPECT_EQ(reply["response_code"], devserver::kNotLoggedIn) << path << " session '" << session << "'";
      EXPECT_FALSE(reply["response_error_message"].get<std::string>().empty());
    }
  }
}

// Neither the digest the client sent nor a session id may be found in any file of the service.
TEST_F(ServiceTest, PasswordsAndSessionsAreNeverStoredAsReceived) {
  const std::string session = sessionOf("li.lei@example.cn");
  // An upper-case copy as well, so the digest is also caught if it was stored as hex in the other
  // case.
  std::string upper = kDigest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  server_.stop();
  // Scans every regular file under the data folder byte for byte for the lower-case digest, the
  // upper-case digest and the session id.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(server_.dataFolder())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& secret : {kDigest, upper, session}) {
      EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path();
    }
  }
}

// Password hashing runs outside the service-wide lock: while several logins hash (each for a
// noticeable time at this work factor), a cheap request is answered before any of them.
TEST(PasswordHashing, LoginsHashingDoNotHoldUpOtherRequests) {
  constexpr int kLogins = 4;
  devserver::Options options;
  // A million iterations makes each login's hashing take long enough for the ordering below to
  // show.
  options.passwordIterations = 1'000'000;
  devserver::DevServer server(options);
  server.start();
  ServiceClient client(server);
  ASSERT_EQ(client.call("/user/register", {{"username", "a@b.cn"}, {"password", kDigest}})["response_code"],
            devserver::kOk);

  std::atomic<int> loginsDone = 0;
  std::vector<std::future<void>> logins;
  for (int i = 0; i < kLogins; ++i) {
    // Each login runs on its own thread with its own client, and loginsDone counts those that have
    // finished.
    logins.push_back(std::async(std::launch::async, [&server, &loginsDone] {
      ServiceClient own(server);
      EXPECT_EQ(own.call("/user/login", {{"username", "a@b.cn"}, {"password", kDigest}})["response_code"],
                devserver::kOk);
      ++loginsDone;
    }));
  }
  const auto arrivedBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits up to 10 s until all four logins have reached the server, so they are hashing when the
  // cheap request goes out.
  while (server.receivedCount("/user/login") < kLogins && std::chrono::steady_clock::now() < arrivedBy) {
    std::this_thread::yield();
  }
  ASSERT_EQ(server.receivedCount("/user/login"), kLogins);
  // A request without a session, answered with kNotLoggedIn, which needs no hashing.
  EXPECT_EQ(client.call("/tag/subject_list", {{"phase", "3"}})["response_code"], devserver::kNotLoggedIn);
  // No login may have finished yet; otherwise the cheap request could have queued behind them.
  EXPECT_EQ(loginsDone, 0) << "the cheap request waited for a login's hashing";
  // get() waits for each thread and rethrows anything it threw.
  for (auto& login : logins) login.get();
}

TEST_F(ServiceTest, SessionLessPathsIgnoreASessionField) {
  registerUser("li.lei@example.cn");
  const json reply = client_.call("/user/login", {{"username", "li.lei@example.cn"},
                                                  {"password", kDigest},
                                                  {"session_id", "not-a-session"}});
  // The stray session_id must not turn a valid login into a session error.
  EXPECT_EQ(reply["response_code"], devserver::kOk);
}

TEST_F(ServiceTest, PasswordResetRequestsAreRecordedWithoutTellingWhoHasAnAccount) {
  registerUser("li.lei@example.cn");
  for (const char* email : {"li.lei@example.cn", "nobody@example.cn"}) {
    // Both the registered and the unknown address get kOk, so the reply does not show who has an
    // account.
    EXPECT_EQ(client_.call("/user/forget_passwd", {{"email", email}})["response_code"], devserver::kOk);
  }
  // Both requests are recorded, in the order they were made.
  EXPECT_EQ(server_.passwordResetRequests(), (std::vector<std::string>{"li.lei@example.cn", "nobody@example.cn"}));
}

TEST_F(ServiceTest, FeedbackIsRecordedForItsUser) {
  const json account = registerUser("li.lei@example.cn");
  const std::string session = account["session_id"];
  // A contact of a single space is accepted and stored exactly as sent.
  EXPECT_EQ(client_.call("/user/feedback", {{"session_id", session}, {"contact", " "}, {"feedback_content", "很好"}})
                ["response_code"],
            devserver::kOk);
  // Feedback without content is refused and not recorded, which is why exactly one entry remains.
  EXPECT_EQ(client_.call("/user/feedback", {{"session_id", session}, {"contact", "qq"}})["response_code"],
            devserver::kBadRequest);
  ASSERT_EQ(server_.feedback().size(), 1u);
  EXPECT_EQ(server_.feedback()[0].userId, account["user_id"]);
  EXPECT_EQ(server_.feedback()[0].contact, " ");
  EXPECT_EQ(server_.feedback()[0].content, "很好");
}

TEST(DevServerDefaults, StoresPasswordsWithTheDefaultWorkFactorAndRunsInAFolderOfItsOwn) {
  std::filesystem::path folder;
  {
    // A default-built server creates its own data folder and binds a nonzero port. Register and
    // login must also work at the default work factor.
    devserver::DevServer server;
    server.start();
    folder = server.dataFolder();
    EXPECT_TRUE(std::filesystem::exists(folder));
    EXPECT_GT(server.port(), 0);
    ServiceClient client(server);
    const json reply = client.call("/user/register", {{"username", "a@b.cn"}, {"password", kDigest}});
    EXPECT_EQ(reply["response_code"], devserver::kOk);
    const json login = client.call("/user/login", {{"username", "a@b.cn"}, {"password", kDigest}});
    EXPECT_EQ(login["response_code"], devserver::kOk);
  }
  // The folder is removed when the server is destroyed at the end of the block.
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(DevServerDefaults, NewAccountsGetTheConfiguredEducationPhase) {
  devserver::Options options = ServiceTest::fastOptions();
  // The configured phase appears both in the registration reply and in what the server stores.
  options.educationPhase = "4";
  devserver::DevServer server(options);
  server.start();
  ServiceClient client(server);
  const json reply = client.call("/user/register", {{"username", "a@b.cn"}, {"password", kDigest}});
  EXPECT_EQ(reply["response_data"]["education_phase"], "4");
  EXPECT_EQ(server.educationPhase(reply["response_data"]["user_id"]), "4");

  options.educationPhase = "5";
  // Phase "5" is refused when the server is built.
  EXPECT_THROW(devserver::DevServer{options}, std::invalid_argument);
}

TEST(DevServerDefaults, KeepsItsStateInAGivenFolderAcrossRestarts) {
  // The process id keeps parallel test processes from sharing a folder. The folder is cleared
  // before and after the test.
  const auto folder = std::filesystem::temp_directory_path() / ("devserver-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  devserver::Options options;
  options.dataFolder = folder;
  // A low iteration count keeps the two runs fast.
  options.passwordIterations = 1000;
  // The second run is a new server on the same folder, and its login works only if the first run's
  // account was kept.
  for (int run = 0; run < 2; ++run) {
    devserver::DevServer server(options);
    server.start();
    ServiceClient client(server);
    const char* path = run == 0 ? "/user/register" : "/user/login";
    EXPECT_EQ(client.call(path, {{"username", "a@b.cn"}, {"password", kDigest}})["response_code"], devserver::kOk);
  }
  std::filesystem::remove_all(folder);
}

// A service whose wall clock the test sets, in a folder the test names.
struct ClockedService {
  explicit ClockedService(const std::filesystem::path& folder, std::shared_ptr<std::atomic<int64_t>> now)
      : server([&] {
          devserver::Options options = ServiceTest::fastOptions();
          options.dataFolder = folder;
          // The clock reads the shared atomic on each call, so advancing it in the test moves the
          // service's time.
          options.clock = [now] { return now->load(); };
          return options;
        }()),
        client((server.start(), server)) {}
  devserver::DevServer server;
  ServiceClient client;
};

// Seconds in a day, 86 400.
constexpr int64_t kDay = 24 * 60 * 60;

// Each step moves the service's clock on from the previous use of the session, then uses it.
TEST(SessionIdleLifetime, ASessionIdleForItsLifetimeEndsAsByALoginElsewhere) {
  struct Step {
    int64_t idle;
    int code;
  };
  const std::vector<std::vector<Step>> runs = {
      {{29 * kDay, devserver::kOk}, {29 * kDay, devserver::kOk}, {30 * kDay - 1, devserver::kOk}},
      {{30 * kDay, devserver::kSignedInElsewhere}},
      {{kDay, devserver::kOk}, {400 * kDay, devserver::kSignedInElsewhere}, {0, devserver::kSignedInElsewhere}},
  };
  for (std::size_t run = 0; run < runs.size(); ++run) {
    const auto folder = std::filesystem::temp_directory_path() / ("devserver-idle-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    {
      // Each run starts the clock at the same fixed second.
      auto now = std::make_shared<std::atomic<int64_t>>(1'700'000'000);
      ClockedService service(folder, now);
      const json account = service.client.call("/user/register", {{"username", "a@b.cn"}, {"password", kDigest}});
      const std::string session = account["response_data"]["session_id"];
      for (const Step& step : runs[run]) {
        *now += step.idle;
        const json reply = service.client.call("/memo_set/all_sets", {{"session_id", session}});
        EXPECT_EQ(reply["response_code"], step.code) << "run " << run << ", idle " << step.idle << " s";
        // The error message is empty exactly when the reply is kOk.
        EXPECT_EQ(reply["response_code"] == devserver::kOk, reply["response_error_message"] == "")
            << reply.dump();
      }
      // A new login works whatever became of the older session.
      const json login = service.client.call("/user/login", {{"username", "a@b.cn"}, {"password", kDigest}});
      EXPECT_EQ(service.client.call("/memo_set/all_sets", {{"session_id", login["response_data"]["session_id"]}})
                    ["response_code"],
                devserver::kOk)
          << "a new login works whatever became of the older session";
    }
    std::filesystem::remove_all(folder);
  }
}

// Sessions of a file written before sessions had an idle time count as used when the file is upgraded.
TEST(SessionIdleLifetime, SessionsOfAnOlderFileCountFromTheUpgrade) {
  const auto folder = std::filesystem::temp_directory_path() / ("devserver-upgrade-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  auto now = std::make_shared<std::atomic<int64_t>>(1'700'000'000);
  std::string session;
  {
    ClockedService service(folder, now);
    const json account = service.client.call("/user/register", {{"username", "a@b.cn"}, {"password", kDigest}});
    session = account["response_data"]["session_id"];
  }
  {
    // Opens the service's SQLite file directly, drops the last-used column and sets user_version
    // to 2, so the file looks like one from before idle times existed.
    devserver::sql::Database db(folder / "devserver.sqlite");
    db.exec("ALTER TABLE sessions DROP COLUMN last_used_at");
    db.exec("PRAGMA user_version = 2");
  }
  *now += 400 * kDay;
  {
    // After 400 days with the service down, the session still works, because the upgrade counts it
    // as used at that moment. Thirty more days then end it.
    ClockedService service(folder, now);
    EXPECT_EQ(service.client.call("/memo_set/all_sets", {{"session_id", session}})["response_code"], devserver::kOk);
    *now += 30 * kDay;
    EXPECT_EQ(service.client.call("/memo_set/all_sets", {{"session_id", session}})["response_code"],
              devserver::kSignedInElsewhere);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace servertest
