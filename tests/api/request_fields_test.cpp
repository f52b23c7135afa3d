// What each request class puts on the wire, checked against what a recording server receives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/account_requests.h"
#include "api/http_manager.h"
#include "api/library_requests.h"
#include "api/pull_requests.h"
#include "api/server_reply.h"
#include "api/upload_requests.h"
#include "model/data_model.h"
#include "model/user.h"
#include "model/user_manager.h"
#include "platform/foundation/dispatch.h"
#include "platform/store/store.h"
#include "support/environment_fixture.h"
#include "support/recording_server.h"

namespace {

using Fields = testsupport::RecordingServer::Fields;

// reviewed_times of 2^31 is sent as -2147483648. last_edit_time of 2^32 + 1773108000 is sent as
// 1773108000, its low 32 bits. The title's tags and the content's ampersand reach the server
// unchanged.
std::shared_ptr<Memo> makeMemo() {
  auto memo = store::mainContext().create<Memo>();
  memo->title = "<p>光合作用的场所?</p>";
  memo->content = "叶绿体 & 线粒体";
  memo->img = "a/b.jpg";
  memo->create_time = "1773108000";
  memo->native_memo_id = "1773108000123";
  memo->native_set_id = "1773100000";
  memo->memo_id = "m-9";
  memo->reviewed_times = 2147483648LL;  // beyond 32 bits: wraps to the signed 32-bit value
  memo->reviewed_times_in_plan = 2;
  memo->forgotten_times = -1;
  memo->plan_update_time = "2026-03-09";
  memo->due_time = "2026-03-11";
  memo->allow_review = "1";
  memo->last_edit_time = 4294967296LL + 1773108000LL;
  return memo;
}

// A set whose fields are shared by the create and modify cases.
std::shared_ptr<MemoSet> makeSet() {
  auto set = store::mainContext().create<MemoSet>();
  set->set_name = "生物 必修一";
  set->create_time = "1773100000";
  set->course_id = "7";
  set->native_set_id = "1773100000";
  set->last_edit_time = 1773108000;
  return set;
}

class ApiTest : public testsupport::AppTest {
 protected:
  // Each test gets a fresh data store and sends to its own recording server.
  ApiTest() {
    EXPECT_TRUE(setUpDataStore());
    net::setBaseUrl(server.url());
  }
  ~ApiTest() override { store::cleanUp(); }

  // Stores a logged-in user with the given session; its education_phase 3 is the phase that
  // subject_list sends.
  static void logIn(const std::string& session) {
    auto user = store::mainContext().create<User>();
    user->user_id = "u1";
    user->session_id = session;
    user->education_phase = "3";
    user->isLogin = true;
    ASSERT_TRUE(store::mainContext().saveIntoParent());
  }

  // Starts `request`, waits for its reply and returns what the server received.
  testsupport::RecordingServer::Received send(const std::shared_ptr<net::Request>& request) {
    // A request that never reaches the server, or reaches it twice, fails the size check. The
    // failure callback does nothing, so succeeded stays false.
    size_t before = server.received().size();
    bool succeeded = false;
    request->start([&](net::Request&) { succeeded = true; }, [](net::Request&) {});
    runUntilIdle();
    EXPECT_TRUE(succeeded);
    auto received = server.received();
    EXPECT_EQ(received.size(), before + 1);
    // An empty Received is returned when nothing was recorded.
    return received.empty() ? testsupport::RecordingServer::Received{} : received.back();
  }

  testsupport::RecordingServer server;
};

// Only the expected list is sorted before comparing, so the checks take the recorded fields to be
// in sorted order.
Fields sorted(Fields fields) {
  std::sort(fields.begin(), fields.end());
  return fields;
}

Fields withSession(Fields fields, const std::string& session) {
  fields.emplace_back("session_id", session);
  return fields;
}

// Review fields common to add_memo and update_all_fields as makeMemo's values come out, with
// reviewed_times wrapped and last_edit_time cut to 32 bits.
const Fields kMemoReviewFields = {{"reviewed_times", "-2147483648"}, {"plan_reviewed_times", "2"},
                                  {"forgotten_times", "-1"},          {"plan_update_time", "2026-03-09"},
                                  {"due_time", "2026-03-11"},         {"allow_review", "1"},
                                  {"last_edit_time", "1773108000"}};

Fields concat(Fields a, const Fields& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One request class: how to make it, where it posts and the fields it sends besides session_id.
struct RequestCase {
  const char* name;
  std::function<std::shared_ptr<net::Request>()> make;
  std::string path;
  Fields fields;  // without "session_id"
  // False only for oauth_login and forget_passwd.
  bool sendsSession;
};

std::vector<RequestCase> requestCases() {
  // A fresh QQ login request on each call; its photo is set but is not among the expected fields.
  auto qq = [] {
    auto r = std::make_shared<QQLoginRequest>();
    r->setOpen_id("OPEN");
    r->setAccess_token("ACCESS");
    r->setName("小明");
    r->setPhoto("http://q.example/p.png");
    return r;
  };
  const Fields setFields = {{"set_name", "生物 必修一"}, {"create_time", "1773100000"}, {"course_id", "7"},
                            {"native_set_id", "1773100000"}, {"last_edit_time", "1773108000"}};
  return {
      {"oauth_login", qq, "/user/oauth_login",
       {{"open_id", "OPEN"}, {"access_token", "ACCESS"}, {"platform", "1"}, {"name", "小明"}}, false},
      {"forget_passwd", [] { return std::make_shared<ForgetRequest>("a@b.cn"); }, "/user/forget_passwd",
       {{"email", "a@b.cn"}}, false},
      {"feedback", [] { return std::make_shared<ContactusRequest>("a@b.cn", "很好用"); }, "/user/feedback",
       {{"contact", "a@b.cn"}, {"feedback_content", "很好用"}}, true},
      {"all_sets", [] { return std::make_shared<GetMemosetRequest>(); }, "/memo_set/all_sets", {}, true},
      {"all_my_memos", [] { return std::make_shared<GetallmemoRequest>(); }, "/memo/all_my_memos", {}, true},
      {"subject_list", [] { return std::make_shared<GetsubjectsetRequest>(); }, "/tag/subject_list",
       {{"phase", "3"}}, true},
      {"upload_token", [] { return std::make_shared<GettokenRequest>(); }, "/memo/upload_token", {}, true},
      {"set_create", [] { return std::make_shared<AddMemoSetRequest>(makeSet()); }, "/memo_set/create",
       setFields, true},
      {"set_modify", [] { return std::make_shared<ReviseMemosetReuquest>(makeSet()); },
       "/memo_set/modify", setFields, true},
      {"set_discard", [] { return std::make_shared<DeleteMemosetRequest>("1773100000"); }, "/memo_set/discard",
       {{"native_set_id", "1773100000"}}, true},
      {"add_memo", [] { return std::make_shared<AddMemoRequest>(makeMemo()); }, "/memo/add_memo",
       concat({{"title", "<p>光合作用的场所?</p>"}, {"content", "叶绿体 & 线粒体"}, {"img", "a/b.jpg"},
               {"create_time", "1773108000"}, {"native_memo_id", "1773108000123"},
               {"native_set_id", "1773100000"}},
              kMemoReviewFields),
       true},
      {"update_all_fields", [] { return std::make_shared<UpdatememoRequest>(makeMemo()); },
       "/memo/update_all_fields",
       concat({{"title", "<p>光合作用的场所?</p>"}, {"memo_id", "m-9"}, {"content", "叶绿体 & 线粒体"},
               {"img", "a/b.jpg"}, {"native_memo_id", "1773108000123"}, {"native_set_id", "1773100000"}},
              kMemoReviewFields),
       true},
      {"modify_memo", [] { return std::make_shared<ModifyMemoRequest>(makeMemo()); }, "/memo/modify_memo",
       {{"title", "<p>光合作用的场所?</p>"}, {"content", "叶绿体 & 线粒体"}, {"img", "a/b.jpg"},
        {"memo_id", "m-9"}, {"native_set_id", "1773100000"}, {"last_edit_time", "1773108000"}},
       true},
      {"memo_discard", [] { return std::make_shared<DeleteMemoRequest>("m-9"); }, "/memo/discard",
       {{"memo_id", "m-9"}}, true},
      {"change_review_status", [] { return std::make_shared<ModifyActivityRequest>(makeMemo()); },
       "/memo/change_review_status", {{"memo_id", "m-9"}, {"action", "activate"}}, true},
      {"update_review", [] { return std::make_shared<UpdateReviewRequest>(R"([{"memo_id":"m-9"}])"); },
       "/memo/update_review", {{"memo_review_data", R"([{"memo_id":"m-9"}])"}}, true},
      {"log_detail", [] { return std::make_shared<ReviewLogRequest>("[]"); }, "/review/log_detail",
       {{"review_log", "[]"}}, true},
      {"tag_list", [] { return std::make_shared<GetchapterRequest>(12); }, "/tag/tag_list", {{"subject_id", "12"}},
       true},
      {"wiki_list", [] { return std::make_shared<GetwikiRequest>("t-31"); }, "/wiki/wiki_list",
       {{"tag_id", "t-31"}}, true},
  };
}

// Runs every case from requestCases twice: logged in with sess-1, and logged out.
class RequestFields : public ApiTest, public testing::WithParamInterface<RequestCase> {};

TEST_P(RequestFields, LoggedInSendsItsFieldsAndTheSessionUnlessExempt) {
  logIn("sess-1");
  const RequestCase& c = GetParam();
  auto received = send(c.make());
  EXPECT_EQ(received.method, "POST");
  EXPECT_EQ(received.path, c.path);
  // Exempt classes must send no session even while logged in.
  EXPECT_EQ(received.fields, sorted(c.sendsSession ? withSession(c.fields, "sess-1") : c.fields));
}

TEST_P(RequestFields, LoggedOutSendsNoSession) {
  const RequestCase& c = GetParam();
  // subject_list reads its phase from the current user, so with nobody logged in it sends an empty
  // phase.
  if (c.path == "/tag/subject_list") {
    // Its phase is the current user's; nobody is logged in.
    EXPECT_EQ(send(c.make()).fields, Fields({{"phase", ""}}));
    return;
  }
  auto received = send(c.make());
  EXPECT_EQ(received.path, c.path);
  EXPECT_EQ(received.fields, sorted(c.fields));
}

// Each case's name becomes the test name, so names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryClass, RequestFields, testing::ValuesIn(requestCases()),
                         [](const testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

struct ImgCase {
  const char* name;
  store::Text img;
  std::optional<std::string> added;  // the "img" of "/memo/add_memo", none when the field is left out
  std::string changed;               // the "img" of "/memo/update_all_fields" and "/memo/modify_memo"
};

class ImgLength : public ApiTest, public testing::WithParamInterface<ImgCase> {
 protected:
  // The first img field, or none when it is left out.
  static std::optional<std::string> img(const Fields& fields) {
    auto it = std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f.first == "img"; });
    return it == fields.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
};

// Add sends img only from six characters up; update and modify always send it, empty below four.
// For example, abcde gives no img on add and abcde on change, while the nine-byte 图片图 counts as
// three characters and gives none and an empty one.
TEST_P(ImgLength, AddNeedsSixCharactersChangeNeedsFour) {
  const ImgCase& c = GetParam();
  auto memo = makeMemo();
  memo->img = c.img;
  EXPECT_EQ(img(send(std::make_shared<AddMemoRequest>(memo)).fields), c.added);
  EXPECT_EQ(img(send(std::make_shared<UpdatememoRequest>(memo)).fields), c.changed);
  EXPECT_EQ(img(send(std::make_shared<ModifyMemoRequest>(memo)).fields), c.changed);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ImgLength,
    testing::Values(ImgCase{"absent", std::nullopt, std::nullopt, ""}, ImgCase{"three", "abc", std::nullopt, ""},
                    ImgCase{"four", "abcd", std::nullopt, "abcd"}, ImgCase{"five", "abcde", std::nullopt, "abcde"},
                    ImgCase{"six", "abcdef", "abcdef", "abcdef"},
                    // Characters, not bytes: three CJK characters are nine bytes.
                    ImgCase{"three_wide", "图片图", std::nullopt, ""},
                    ImgCase{"six_wide", "图片图片图片", "图片图片图片", "图片图片图片"}),
    [](const testing::TestParamInfo<ImgCase>& info) { return info.param.name; });

// Only the exact text 1 at construction gives activate; 0, none, true and 1 with a leading space
// all give inactivate.
TEST_F(ApiTest, ReviewActionIsFixedAtCreationAndOnlyTextOneActivates) {
  struct {
    store::Text allow_review;
    const char* action;
  } cases[] = {{"1", "activate"}, {"0", "inactivate"}, {std::nullopt, "inactivate"}, {"true", "inactivate"},
               {" 1", "inactivate"}};
  for (const auto& c : cases) {
    auto memo = makeMemo();
    memo->allow_review = c.allow_review;
    auto request = std::make_shared<ModifyActivityRequest>(memo);
    // Flipping the value after construction must not change the action sent.
    memo->allow_review = c.allow_review == "1" ? "0" : "1";  // a later change does not count
    EXPECT_THAT(send(request).fields, testing::Contains(testing::Pair("action", c.action)));
  }
}

// Unlike the review action, title and last_edit_time are read when the request starts, so edits
// made after construction are what gets sent.
TEST_F(ApiTest, RecordFieldsAreReadWhenTheRequestStarts) {
  auto memo = makeMemo();
  auto request = std::make_shared<ModifyMemoRequest>(memo);
  memo->title = "<p>改过的问题</p>";
  memo->last_edit_time = 1773109999;
  auto fields = send(request).fields;
  EXPECT_THAT(fields, testing::Contains(testing::Pair("title", "<p>改过的问题</p>")));
  EXPECT_THAT(fields, testing::Contains(testing::Pair("last_edit_time", "1773109999")));
}

// The feedback request made while logged in keeps sess-1 after the log-out. The one token request
// is sent twice and reads the session each time: none while logged out, then sess-2.
TEST_F(ApiTest, SessionIsTakenAtCreationExceptForTheTokenRequest) {
  logIn("sess-1");
  auto feedback = std::make_shared<ContactusRequest>("a@b.cn", "x");
  EXPECT_EQ(feedback->sessionID(), "sess-1");
  UserManager::sharedInstance().logOut();
  auto token = std::make_shared<GettokenRequest>();

  // The feedback keeps the session it took; the token request asks when it is sent.
  EXPECT_THAT(send(feedback).fields, testing::Contains(testing::Pair("session_id", "sess-1")));
  EXPECT_THAT(send(token).fields, testing::Not(testing::Contains(testing::Key("session_id"))));
  logIn("sess-2");
  EXPECT_THAT(send(token).fields, testing::Contains(testing::Pair("session_id", "sess-2")));
}

// The request is built on a high-priority background queue, and waitForAllQueues joins it before
// the check. The set is never inserted into the store.
TEST_F(ApiTest, RequestMadeOffTheMainThreadTakesTheSession) {
  logIn("sess-1");
  std::shared_ptr<AddMemoSetRequest> request;
  auto set = std::make_shared<MemoSet>();
  foundation::dispatch::async(foundation::dispatch::Priority::High,
                              [&] { request = std::make_shared<AddMemoSetRequest>(set); });
  foundation::dispatch::waitForAllQueues();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->sessionID(), "sess-1");
}

// The manager is made once per process; a process of its own shows what its first creation does.
TEST(HttpManagerCreationTest, FirstCreationSetsTheBaseUrlToTheApiEndpoint) {
  // The threadsafe style re-runs the test binary for the child, so HttpManager has not been made
  // there yet. The child exits 0 only if creating it replaced the base URL just set with the one
  // from VARNELO_API_BASE_URL.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("VARNELO_API_BASE_URL", "http://127.0.0.1:9/configured-api", 1);
        net::setBaseUrl("http://127.0.0.1:9/elsewhere");
        HttpManager::sharedInstance();
        std::exit(net::baseUrl() == "http://127.0.0.1:9/configured-api" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(ApiTest, HttpManagerRegistersForActionZeroAndLogsInOtherwise) {
  auto& manager = HttpManager::sharedInstance();
  net::setBaseUrl(server.url());  // the manager's first creation set the API endpoint
  const Fields credentials = {{"username", "a@b.cn"}, {"password", "da65b2d789c8e4755ffccaefdd482ef14ac16e40"}};
  // 0 registers, while 1 and 7 both log in. The credentials go out unchanged and with no session,
  // since nobody is logged in.
  for (int action : {0, 1, 7}) {
    manager->doAction_withParams(action, credentials);
    auto received = send(manager);
    EXPECT_EQ(received.path, action == 0 ? "/user/register" : "/user/login") << action;
    EXPECT_EQ(received.fields, sorted(credentials)) << action;
  }
}

// The session comes from the logged-in user: sess-1 before the log-out and nothing after it.
TEST_F(ApiTest, HttpManagerAddsTheSessionOnlyWhileLoggedIn) {
  auto& manager = HttpManager::sharedInstance();
  net::setBaseUrl(server.url());
  logIn("sess-1");
  manager->doAction_withParams(1, {{"username", "a@b.cn"}, {"password", "p"}});
  EXPECT_THAT(send(manager).fields, testing::Contains(testing::Pair("session_id", "sess-1")));

  // The login after a log-out carries no session.
  UserManager::sharedInstance().logOut();
  manager->doAction_withParams(1, {{"username", "a@b.cn"}, {"password", "p"}});
  EXPECT_THAT(send(manager).fields, testing::Not(testing::Contains(testing::Key("session_id"))));
}

}  // namespace
