// Many clients at once: every worker answers its own request from its own buffers. Run under
// ThreadSanitizer (scripts/test), where two workers sharing a parser, a buffer or a reply would be
// reported; without it the replies are still checked, each against its own request.
#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "service_client.h"

namespace servertest {
namespace {

// 20 clients × 3 rounds, so 60 notes are expected in the end.
constexpr int kClients = 20;
constexpr int kRounds = 3;

// A fixed image payload. Each upload appends its client and round, so every stored image differs
// from the others.
const std::string kJpeg = std::string("\xff\xd8\xff\xe0", 4) + std::string(3000, '\x11') + "\xff\xd9";

// One client's whole conversation: its account, notes, an upload and the images, each request on
// a connection of its own, with and without compressed replies. Records failures as strings
// (gtest assertions are not made off the test's thread).
std::vector<std::string> converse(const devserver::DevServer& server, int index, std::barrier<>& start) {
  std::vector<std::string> failures;
  auto fail = [&](const std::string& what) { failures.push_back("client " + std::to_string(index) + ": " + what); };
  httplib::Client http(server.baseUrl());
  http.set_connection_timeout(10);
  http.set_read_timeout(60);
  http.set_keep_alive(false);
  // Posts the form, asking for gzip when told to. A missing, non-200 or non-JSON reply is recorded
  // as a failure. A failed request returns an empty object, so later lookups fall back to their
  // defaults.
  auto call = [&](const std::string& path, const devserver::Form& form, bool gzip) -> json {
    httplib::Params params(form.begin(), form.end());
    httplib::Headers headers;
    if (gzip) headers.emplace("Accept-Encoding", "gzip");
    // Decompression stays on, so gzip replies are decoded before they are parsed.
    http.set_decompress(true);
    auto result = http.Post("/api" + path, headers, params);
    if (!result || result->status != 200) {
      fail(path + ": no 200 reply");
      return json::object();
    }
    json reply = json::parse(result->body, nullptr, false);
    if (reply.is_discarded()) fail(path + ": not JSON: " + result->body.substr(0, 80));
    return reply;
  };

  // Every thread waits here until all 20 are ready, so their requests overlap.
  start.arrive_and_wait();
  const std::string email = "client" + std::to_string(index) + "@example.cn";
  // Even-numbered clients ask for gzip on registration; later calls alternate by round.
  const json account = call("/user/register", {{"username", email}, {"password", kDigest}}, index % 2 == 0);
  const std::string session = account.value("/response_data/session_id"_json_pointer, std::string());
  if (session.empty()) {
    fail("no session");
    return failures;
  }
  for (int round = 0; round < kRounds; ++round) {
    // Ids of the form base + index × 10 + round are unique across clients, since round is always
    // below 10.
    const std::string set = std::to_string(1773100000 + index * 10 + round);
    call("/memo_set/create", setForm(session, set, "集" + std::to_string(index)), round % 2 == 0);
    const std::string title = "第" + std::to_string(index) + "号的问题" + std::to_string(round);
    devserver::Form note = noteForm(session, std::to_string(1773200000 + index * 10 + round), title);
    note["native_set_id"] = set;
    const json added = call("/memo/add_memo", note, round % 2 == 1);
    if (added.value("response_code", -1) != devserver::kOk) fail("note not added: " + added.dump());

    const json token = call("/memo/upload_token", {{"session_id", session}}, false);
    // Pads the number with 'a' to 40 characters. Client 3, round 1 gives "31" after 38 'a's.
    const std::string key = "202603/memo/" + std::string(40 - std::to_string(index * 10 + round).size(), 'a') +
                            std::to_string(index * 10 + round) + ".jpg";
    const std::string bytes = kJpeg + std::to_string(index) + "/" + std::to_string(round);
    const httplib::MultipartFormDataItems items = {
        {"token", token.value("/response_data/upload_token"_json_pointer, std::string()), "", ""},
        {"key", key, "", ""},
        {"file", bytes, "image.jpg", "image/jpeg"}};
    const auto uploaded = http.Post(devserver::DevServer::kUploadPath, items);
    if (!uploaded || uploaded->status != 200) fail("upload of " + key + " failed");
    const auto served = http.Get(std::string(devserver::DevServer::kImagePath) + "/" + key);
    // Each client must get back exactly the bytes it uploaded, not another client's.
    if (!served || served->body != bytes) fail("image " + key + " is not the one uploaded");
    const auto part = http.Get(std::string(devserver::DevServer::kImagePath) + "/" + key,
                               httplib::Headers{{"Range", "bytes=4-9"}});
    if (!part || part->status != 206 || part->body != bytes.substr(4, 6)) fail("range of " + key + " is wrong");
    const auto library = http.Get(std::string(devserver::DevServer::kImagePath) + "/library/103-5.png");
    if (!library || library->status != 200 || library->get_header_value("Content-Type") != "image/png") {
      fail("library image not served");
    }
  }
  return failures;
}

TEST(ConcurrentClients, EachGetsTheRepliesToItsOwnRequests) {
  devserver::DevServer server(ServiceTest::fastOptions());
  server.start();
  std::barrier start(kClients);
  std::vector<std::vector<std::string>> failures(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    // Each thread writes only its own slot of failures, so no lock is needed.
    clients.emplace_back([&, i] { failures[i] = converse(server, i, start); });
  }
  for (std::thread& client : clients) client.join();
  for (const auto& list : failures) {
    // Failures are reported from the test's thread once every client has joined.
    for (const std::string& failure : list) ADD_FAILURE() << failure;
  }
  // The server must have answered every note of every round, 20 × 3 = 60.
  EXPECT_EQ(server.answeredCount("/memo/add_memo"), kClients * kRounds);
}

}  // namespace
}  // namespace servertest
