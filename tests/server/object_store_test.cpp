// The object-store upload endpoint, image serving, and the size limits of requests.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "service_client.h"

namespace servertest {
namespace {

// The object key used by most tests, with a month folder, a memo folder and a file name.
const std::string kKey = "202603/memo/5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8.jpg";
// 1006 bytes in all: a 4-byte header, 1000 zero bytes and a 2-byte trailer. The header is built
// with an explicit length, and the served body is compared byte for byte against this value.
const std::string kJpeg = std::string("\xff\xd8\xff\xe0", 4) + std::string(1000, '\x00') + "\xff\xd9";

class ObjectStoreTest : public ServiceTest {
 protected:
  // The upload token of a newly registered account.
  std::string tokenOf(const std::string& email) {
    // Each call registers the named account through sessionOf() and returns the token issued to
    // that new session.
    const json reply = client_.call("/memo/upload_token", {{"session_id", sessionOf(email)}});
    return reply["response_data"]["upload_token"];
  }

  // The upload has three multipart parts: token, key and the file with a file name and content
  // type. The Result is returned unchecked, so callers that dereference it need the request to
  // have reached the server.
  httplib::Result upload(const std::string& token, const std::string& key, const std::string& bytes) {
    const httplib::MultipartFormDataItems items = {
        {"token", token, "", ""}, {"key", key, "", ""}, {"file", bytes, "image.jpg", "image/jpeg"}};
    return client_.http().Post(devserver::DevServer::kUploadPath, items);
  }
};

// A good upload answers 200 with the stored key. The object is then served back unchanged with the
// image/jpeg type, and imageBaseUrl() equals baseUrl() plus "/images/".
TEST_F(ObjectStoreTest, AnUploadWithAGoodTokenIsStoredAndServed) {
  const auto result = upload(tokenOf("li.lei@example.cn"), kKey, kJpeg);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(json::parse(result->body), (json{{"key", kKey}}));

  httplib::Client images(server_.baseUrl());
  const auto served = images.Get(std::string(devserver::DevServer::kImagePath) + "/" + kKey);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->body, kJpeg);
  EXPECT_EQ(served->get_header_value("Content-Type"), "image/jpeg");
  EXPECT_EQ(server_.imageBaseUrl() + kKey, server_.baseUrl() + "/images/" + kKey);
}

// Keys under "library/" are refused with 403 even with a valid token. The library image at that
// key is still served as image/png afterwards.
TEST_F(ObjectStoreTest, NoUploadTakesAKeyOfTheLibrarysImages) {
  const auto result = upload(tokenOf("li.lei@example.cn"), "library/103-5.png", kJpeg);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 403);
  httplib::Client images(server_.baseUrl());
  const auto served = images.Get(std::string(devserver::DevServer::kImagePath) + "/library/103-5.png");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");
}

// An unknown or empty token gets 401, and a missing file part or a body that is not multipart gets
// 400. None of these leaves an object stored.
TEST_F(ObjectStoreTest, BadTokensAndIncompleteUploadsAreRefused) {
  const std::string token = tokenOf("li.lei@example.cn");
  EXPECT_EQ(upload("not-a-token", kKey, kJpeg)->status, 401);
  EXPECT_EQ(upload("", kKey, kJpeg)->status, 401);
  const auto noFile = client_.http().Post(devserver::DevServer::kUploadPath,
                                          httplib::MultipartFormDataItems{{"token", token, "", ""}, {"key", kKey, "", ""}});
  EXPECT_EQ(noFile->status, 400);
  const auto notMultipart = client_.http().Post(devserver::DevServer::kUploadPath, "token=x", "text/plain");
  EXPECT_EQ(notMultipart->status, 400);
  EXPECT_FALSE(server_.object(kKey));
}

// Keys that could name a place outside the store are refused, and nothing lands beside it.
TEST_F(ObjectStoreTest, HostileKeysNeverEscapeTheStore) {
  const std::string token = tokenOf("li.lei@example.cn");
  // The data folder's parent is shared (the temporary folder): the name a hostile key aims at is this
  // run's own, so that a file someone else left there cannot be mistaken for an escape.
  const std::string x = "escape-" + std::to_string(::getpid());
  // The keys cover parent steps, an absolute path, an empty segment, "./", a bare "..", a trailing
  // slash, backslashes, a space, 600 characters and an embedded NUL. Each must get 400, unlike the
  // library key, which gets 403.
  for (const std::string& key : std::vector<std::string>{"../" + x, "../../" + x, "/etc/" + x, "a/../../" + x, "a//b", "./" + x,
                                "..", "a/b/", "a\\..\\" + x, "x y", std::string(600, 'a'), std::string("a\0b", 3)}) {
    const auto result = upload(token, key, "evil");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400) << key;
  }
  // Both the data folder's parent and the data folder itself are checked, since a key could
  // resolve to either.
  const auto parent = server_.dataFolder().parent_path();
  EXPECT_FALSE(std::filesystem::exists(parent / x));
  EXPECT_FALSE(std::filesystem::exists(server_.dataFolder() / x));

  httplib::Client images(server_.baseUrl());
  // Raw "..", its percent-encoded form and an empty key on the image path must all answer 404
  // instead of serving the database file.
  for (const char* path : {"/images/../devserver.sqlite", "/images/%2e%2e/devserver.sqlite", "/images/"}) {
    const auto served = images.Get(path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 404) << path;
  }
}

// A login on another phone ends the older session and every upload token it obtained.
TEST_F(ObjectStoreTest, AnUploadTokenEndsWithTheSessionThatObtainedIt) {
  const std::string token = tokenOf("li.lei@example.cn");
  ASSERT_EQ(upload(token, kKey, kJpeg)->status, 200);
  // A second login for the same account ends the first session. The old token must then get 401,
  // and the object keeps its first bytes.
  const json login = client_.call("/user/login", {{"username", "li.lei@example.cn"}, {"password", kDigest}});
  ASSERT_EQ(login["response_code"], devserver::kOk);
  EXPECT_EQ(upload(token, kKey, "again")->status, 401);
  EXPECT_EQ(server_.object(kKey), kJpeg);

  const json fresh = client_.call("/memo/upload_token", {{"session_id", login["response_data"]["session_id"]}});
  EXPECT_EQ(upload(fresh["response_data"]["upload_token"], kKey, "again")->status, 200)
      << "the new session's token works";
}

// The multipart upload of an account's first object, with a token of its own.
httplib::Result uploadAsNewAccount(ServiceClient& client, const std::string& key, const std::string& bytes) {
  const json account = client.call("/user/register", {{"username", "a@b.cn"}, {"password", kDigest}});
  const json token = client.call("/memo/upload_token", {{"session_id", account["response_data"]["session_id"]}});
  const httplib::MultipartFormDataItems items = {{"token", token["response_data"]["upload_token"], "", ""},
                                                 {"key", key, "", ""},
                                                 {"file", bytes, "image.jpg", "image/jpeg"}};
  return client.http().Post(devserver::DevServer::kUploadPath, items);
}

TEST(UploadTokenLifetime, ATokenPastItsLifetimeIsRefused) {
  // The lifetime is fixed in Options when the server is built, so each case gets its own server. A
  // lifetime of 0 gets 401 and one hour gets 200.
  for (const auto& [lifetime, status] : {std::pair{std::chrono::seconds(0), 401}, {std::chrono::hours(1), 200}}) {
    devserver::Options options = ServiceTest::fastOptions();
    options.uploadTokenLifetime = lifetime;
    devserver::DevServer server(options);
    server.start();
    ServiceClient client(server);
    const auto result = uploadAsNewAccount(client, kKey, kJpeg);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, status) << lifetime.count() << " s";
  }
}

// Whatever the process's umask and the given folder's mode, no other local user can read the
// accounts, notes or objects.
TEST(DataFolder, TheFolderAndEverythingInItAreOwnerOnly) {
  // A umask of 022 and a folder mode of 0755 would normally give 0644 files and 0755 folders.
  // Setting both makes the test show that the server narrows the modes itself.
  const mode_t previousMask = ::umask(022);
  const auto folder = std::filesystem::temp_directory_path() / ("devserver-modes-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  {
    devserver::Options options = ServiceTest::fastOptions();
    options.dataFolder = folder;
    devserver::DevServer server(options);
    server.start();
    ServiceClient client(server);
    ASSERT_EQ(uploadAsNewAccount(client, kKey, kJpeg)->status, 200);

    auto modeOf = [](const std::filesystem::path& path) {
      // Only the permission bits are compared, so file-type bits in the status do not affect the
      // mode.
      return static_cast<int>(std::filesystem::status(path).permissions() & std::filesystem::perms::all);
    };
    EXPECT_EQ(modeOf(folder), 0700);
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      EXPECT_EQ(modeOf(entry.path()), entry.is_directory() ? 0700 : 0600) << entry.path();
      files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_GE(files, 3) << "the database, its journal and the object";
  }
  ::umask(previousMask);
  std::filesystem::remove_all(folder);
}

// Once a key belongs to one account, another account's upload to it gets 403 and leaves the bytes
// alone. The owner's re-upload replaces them.
TEST_F(ObjectStoreTest, AKeyOfAnotherUserIsNotOverwritten) {
  const std::string owner = tokenOf("li.lei@example.cn");
  ASSERT_EQ(upload(owner, kKey, kJpeg)->status, 200);
  EXPECT_EQ(upload(tokenOf("han.meimei@example.cn"), kKey, "other")->status, 403);
  EXPECT_EQ(server_.object(kKey), kJpeg);
  EXPECT_EQ(upload(owner, kKey, "again")->status, 200) << "the owner may upload again";
  EXPECT_EQ(server_.object(kKey), "again");
}

TEST_F(ObjectStoreTest, AMissingImageIs404AndUploadFaultsApply) {
  httplib::Client images(server_.baseUrl());
  // A key with no stored object answers 404 on the image path.
  EXPECT_EQ(images.Get("/images/" + kKey)->status, 404);

  // A scripted 503 on the upload path is returned instead of storing. dropReply() on the image
  // path makes Get() fail with no Result at all.
  server_.script(devserver::DevServer::kUploadPath, devserver::Fault::httpStatus(503));
  EXPECT_EQ(upload(tokenOf("li.lei@example.cn"), kKey, kJpeg)->status, 503);
  EXPECT_FALSE(server_.object(kKey));
  server_.script(devserver::DevServer::kImagePath, devserver::Fault::dropReply());
  EXPECT_FALSE(images.Get("/images/" + kKey));
}

// The form limit is 1024 bytes and the upload limit 4096. A 2000-byte form, between the two, gets
// the normal envelope with kBadRequest. A 5000-byte form, above both, gets HTTP 413 whose body is
// still an envelope.
TEST(RequestLimits, OversizedRequestsAreRefusedWithAnEnvelope) {
  devserver::Options options = ServiceTest::fastOptions();
  options.maxFormBytes = 1024;
  options.maxUploadBytes = 4096;
  devserver::DevServer server(options);
  server.start();
  ServiceClient client(server);

  const json tooLarge = client.call("/user/forget_passwd", {{"email", std::string(2000, 'a')}});
  EXPECT_EQ(tooLarge["response_code"], devserver::kBadRequest);
  EXPECT_EQ(tooLarge["response_error_message"], "请求内容过大");
  // The refused request must not have recorded a password reset.
  EXPECT_TRUE(server.passwordResetRequests().empty());

  const auto overLimit = client.post("/user/forget_passwd", {{"email", std::string(5000, 'a')}});
  ASSERT_TRUE(overLimit);
  EXPECT_EQ(overLimit->status, 413);
  EXPECT_EQ(json::parse(overLimit->body)["response_code"], devserver::kBadRequest);
}

// Unknown API paths, and requests no route takes at all (answered by the HTTP library itself).
TEST(RequestLimits, UnknownPathsAreRefusedWithAnEnvelope) {
  devserver::DevServer server(ServiceTest::fastOptions());
  server.start();
  ServiceClient client(server);
  // Results are collected first and then checked the same way: 404, a JSON content type and
  // kNotFound, whether a route or the HTTP library answered.
  std::vector<std::pair<std::string, httplib::Result>> results;
  for (const char* path : {"/user/logout", "/memo"}) results.emplace_back(path, client.post(path, {}));
  results.emplace_back("POST /nothing", client.http().Post("/nothing"));
  results.emplace_back("GET /api/user/login", client.http().Get("/api/user/login"));
  results.emplace_back("GET /images/", client.http().Get("/images/"));
  for (const auto& [what, result] : results) {
    ASSERT_TRUE(result) << what;
    EXPECT_EQ(result->status, 404) << what;
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json") << what;
    // Parsing without exceptions gives a non-object on a bad body, and value() then yields 0, so
    // the check fails instead of throwing.
    const json reply = json::parse(result->body, nullptr, false);
    EXPECT_EQ(reply.value("response_code", 0), devserver::kNotFound) << what << ": " << result->body;
  }
}

}  // namespace
}  // namespace servertest
