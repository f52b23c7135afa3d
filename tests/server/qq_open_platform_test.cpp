// The QQ open platform's stand-in: the authorisation page, the code grant with its verifier, the
// profile, and "/user/oauth_login" honouring only live tokens of the open id it names.
#include "service_client.h"

namespace servertest {
namespace {

using devserver::Form;

// Copies a Form into httplib's parameter type, used both for GET query strings and for POST form
// bodies.
httplib::Params paramsOf(const Form& form) { return httplib::Params(form.begin(), form.end()); }

TEST_F(ServiceTest, TheAuthorisationPageServesOnlyTheKnownApplicationAndEscapesWhatItEchoes) {
  // The state value carries markup. The page must show it escaped, never as a live tag.
  auto request = qqAuthorizationRequest("\"><script>alert(1)</script>");
  auto page = client_.http().Get("/qq/authorize", paramsOf(request), httplib::Headers{});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("授权并登录"), std::string::npos);
  EXPECT_EQ(page->body.find("<script>"), std::string::npos);
  EXPECT_NE(page->body.find("&lt;script&gt;"), std::string::npos);

  struct Case {
    const char* field;
    const char* value;
  } refused[] = {{"client_id", "999"},
                 {"redirect_uri", "https://evil.example/cb"},
                 {"redirect_uri", "tencent999://qzapp/oauth"},
                 {"code_challenge", ""},
                 {"code_challenge_method", "plain"},
                 {"state", ""}};
  // Each bad field is refused on the GET of the page and again on a POST that allows access. The
  // POST must get 400 with no Location header, so a bad request never redirects to any callback.
  for (const auto& c : refused) {
    auto bad = qqAuthorizationRequest();
    bad[c.field] = c.value;
    auto reply = client_.http().Get("/qq/authorize", paramsOf(bad), httplib::Headers{});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400) << c.field << "=" << c.value;
    bad["qq"] = "12345678";
    bad["decision"] = "allow";
    auto decided = client_.http().Post("/qq/authorize", paramsOf(bad));
    ASSERT_TRUE(decided);
    EXPECT_EQ(decided->status, 400) << "never redirected: " << c.field;
    EXPECT_FALSE(decided->has_header("Location"));
  }
}

TEST_F(ServiceTest, TheDecisionRedirectsToTheCallbackWithACodeOrTheRefusal) {
  const std::string allowed = qqDecide(client_, "12345678", "小明");
  EXPECT_TRUE(allowed.starts_with("tencent101474621://qzapp/oauth?code=")) << allowed;
  EXPECT_TRUE(allowed.ends_with("&state=s1")) << allowed;
  // Deny redirects to the registered callback with error=access_denied and the same state, and
  // carries no code.
  EXPECT_EQ(qqDecide(client_, "12345678", "", "deny"), "tencent101474621://qzapp/oauth?error=access_denied&state=s1");

  auto form = qqAuthorizationRequest();
  // "0123" is not accepted as a QQ number. The page is shown again with 200 and an error, with no
  // redirect.
  form["qq"] = "0123";
  form["decision"] = "allow";
  auto again = client_.http().Post("/qq/authorize", paramsOf(form));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200) << "the page again, with the error";
  EXPECT_NE(again->body.find("请输入正确的QQ号码"), std::string::npos);
}

TEST_F(ServiceTest, ACodeIsExchangedOnceAndOnlyWithItsVerifierClientAndRedirect) {
  struct Case {
    const char* name;
    const char* field;
    const char* value;
  } cases[] = {{"wrong verifier", "code_verifier", "another-verifier-another-verifier-another-ve"},
               {"other client", "client_id", "999"},
               {"other redirect", "redirect_uri", "tencent101474621://other"},
               {"good", nullptr, nullptr}};
  // Each case gets a fresh code from its own decision, so a code spent by one case does not affect
  // the next.
  for (const auto& c : cases) {
    const std::string location = qqDecide(client_, "12345678", "");
    const auto at = location.find("code=");
    ASSERT_NE(at, std::string::npos);
    Form exchange{{"grant_type", "authorization_code"},
                  {"client_id", "101474621"},
                  {"code", location.substr(at + 5, location.find('&', at) - at - 5)},
                  {"redirect_uri", "tencent101474621://qzapp/oauth"},
                  {"code_verifier", kQQVerifier}};
    // A null field marks the good case, which sends the exchange unchanged.
    if (c.field) exchange[c.field] = c.value;
    auto first = client_.http().Post("/qq/token", paramsOf(exchange));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, c.field ? 400 : 200) << c.name;
    // The second exchange is rebuilt with all correct values. Its 400 can only mean the code was
    // already used, even when the first exchange was refused for a wrong field.
    exchange = {{"grant_type", "authorization_code"}, {"client_id", "101474621"}, {"code", exchange["code"]},
                {"redirect_uri", "tencent101474621://qzapp/oauth"}, {"code_verifier", kQQVerifier}};
    auto second = client_.http().Post("/qq/token", paramsOf(exchange));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 400) << c.name << ": a code is spent by its first exchange";
  }
}

TEST_F(ServiceTest, TheProfileAnswersOnlyALiveTokenOfItsOpenId) {
  const QQGrant grant = qqGrant(client_, "12345678", "小明");
  ASSERT_FALSE(grant.accessToken.empty());
  // Returns null json when the request fails, and a non-object when the body is not JSON. The ret
  // checks below then fail instead of throwing.
  auto profile = [this](const std::string& token, const std::string& openId) {
    auto reply = client_.http().Post("/qq/user/get_user_info", httplib::Params{{"access_token", token},
                                                                                {"oauth_consumer_key", "101474621"},
                                                                                {"openid", openId}});
    return reply ? json::parse(reply->body, nullptr, false) : json();
  };
  const json good = profile(grant.accessToken, grant.openId);
  EXPECT_EQ(good["ret"], 0);
  EXPECT_EQ(good["nickname"], "小明");
  EXPECT_TRUE(good["figureurl_2"].is_string());
  // A made-up token and a real token paired with another open id both get ret 100016.
  EXPECT_EQ(profile("forged", grant.openId)["ret"], 100016);
  EXPECT_EQ(profile(grant.accessToken, "OTHER")["ret"], 100016);
}

TEST_F(ServiceTest, QqLoginKeepsOneAccountPerOpenIdAndEndsItsOlderSession) {
  const QQGrant grant = qqGrant(client_, "12345678", "小明");
  const Form form{{"open_id", grant.openId}, {"access_token", grant.accessToken}, {"platform", "1"}, {"name", "小明"}};
  // The first login creates the account and takes the given name as its nickname.
  const json first = client_.call("/user/oauth_login", form);
  ASSERT_EQ(first["response_code"], devserver::kOk) << first.dump();
  EXPECT_EQ(first["response_data"]["nickname"], "小明");
  Form renamed = form;
  renamed["name"] = "明明";
  // A second login with the same open id returns the same user id and updates the nickname. It
  // also ends the first session, which then gets kSignedInElsewhere.
  const json second = client_.call("/user/oauth_login", renamed);
  EXPECT_EQ(second["response_data"]["user_id"], first["response_data"]["user_id"]);
  EXPECT_EQ(second["response_data"]["nickname"], "明明");
  EXPECT_EQ(server_.userIdForOpenId(grant.openId), first["response_data"]["user_id"].get<std::string>());
  const json stale = client_.call("/memo_set/all_sets", {{"session_id", first["response_data"]["session_id"]}});
  EXPECT_EQ(stale["response_code"], devserver::kSignedInElsewhere);
}

TEST_F(ServiceTest, QqLoginRefusesForgedTokensAndTokensOfAnotherOpenId) {
  const QQGrant mine = qqGrant(client_, "12345678");
  const QQGrant theirs = qqGrant(client_, "87654321");
  struct Case {
    const char* name;
    std::string openId, token;
  } cases[] = {{"forged token", mine.openId, "0123456789abcdef0123456789abcdef0123456789abcdef"},
               {"another open id's token", mine.openId, theirs.accessToken},
               {"made-up open id", "OPENID-1", mine.accessToken}};
  // Each mismatch gets kWrongCredentials, and no account may be tied to the open id it named.
  for (const auto& c : cases) {
    const json reply =
        client_.call("/user/oauth_login", {{"open_id", c.openId}, {"access_token", c.token}, {"platform", "1"}, {"name", "x"}});
    EXPECT_EQ(reply["response_code"], devserver::kWrongCredentials) << c.name;
    EXPECT_FALSE(server_.userIdForOpenId(c.openId)) << c.name;
  }
  // Without a name the account takes the QQ nickname.
  const json named = client_.call("/user/oauth_login",
                                  {{"open_id", mine.openId}, {"access_token", mine.accessToken}, {"platform", "1"}, {"name", ""}});
  // With an empty name, the nickname is built from the QQ number's last four digits: 12345678
  // gives "QQ用户5678".
  EXPECT_EQ(named["response_data"]["nickname"], "QQ用户5678");
}

}  // namespace
}  // namespace servertest
