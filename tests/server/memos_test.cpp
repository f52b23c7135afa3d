// Sets, notes, review data and review logs: shapes, repeats, ownership and bad values.
#include "service_client.h"

namespace servertest {
namespace {

using devserver::Form;

// Fixture for the note and set tests. Every test starts with one freshly registered account and
// keeps its session and user id. call() puts that session on a form, and addNote() adds a note and
// hands back its memo_id. Checks against server_ read the stored state directly, so a test can
// tell a reply that only looks successful from one that really changed the data.
class MemoTest : public ServiceTest {
 protected:
  // Registration runs before each test body, so session_ is live from the start. A test that needs
  // a second user gets one through sessionOf() instead of reusing this account.
  MemoTest() {
    const json account = registerUser("li.lei@example.cn");
    session_ = account["session_id"];
    userId_ = account["user_id"];
  }

  // EXPECT_EQ rather than ASSERT_EQ lets the test go on after a failed add. value() then falls
  // back to an empty memo_id, and a later comparison reports the problem.
  std::string addNote(const std::string& nativeMemoId, const std::string& title = "<p>q</p>") {
    const json reply = client_.call("/memo/add_memo", noteForm(session_, nativeMemoId, title));
    EXPECT_EQ(reply["response_code"], devserver::kOk) << reply.dump();
    return reply["response_data"].value("memo_id", "");
  }

  // The form is taken by value, so setting session_id changes only this copy. Any session_id the
  // caller put in the form is overwritten with this account's session.
  json call(const std::string& path, Form form) {
    form["session_id"] = session_;
    return client_.call(path, form);
  }

  std::string session_;
  std::string userId_;
};

// A set is created, then modified under the same native_set_id with a course and a later edit
// time. The list must show exactly the modified fields. It keeps the original create_time and
// gives last_edit_time back as a JSON number, although the form sent it as text.
TEST_F(MemoTest, SetsAreCreatedChangedListedAndDiscarded) {
  ASSERT_EQ(client_.call("/memo_set/create", setForm(session_, "1773100000", "古诗"))["response_code"],
            devserver::kOk);
  Form changed = setForm(session_, "1773100000", "唐诗");
  changed["course_id"] = "15";
  changed["last_edit_time"] = "1773200000";
  ASSERT_EQ(client_.call("/memo_set/modify", changed)["response_code"], devserver::kOk);

  // Exactly one set is listed, because create and modify name the same native_set_id, so modify
  // changes the set rather than adding one.
  const json list = call("/memo_set/all_sets", {})["response_data"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (json{{"set_name", "唐诗"},
                           {"native_set_id", "1773100000"},
                           {"course_id", "15"},
                           {"create_time", "1773100000"},
                           {"last_edit_time", 1773200000}}));

  // Discard must also take the set out of the stored count, not just hide it from the list, so
  // setCount() is checked as well as all_sets.
  EXPECT_EQ(call("/memo_set/discard", {{"native_set_id", "1773100000"}})["response_code"], devserver::kOk);
  EXPECT_TRUE(call("/memo_set/all_sets", {})["response_data"].empty());
  EXPECT_EQ(server_.setCount(userId_), 0);
}

// An upload pass may send a set again after a lost reply, change a set the service never got, or
// discard one it never had; each must succeed without leaving a duplicate behind.
TEST_F(MemoTest, RepeatedOrOutOfOrderSetRequestsNeverDuplicateOrStall) {
  // The two creates and the modify all name set "1773100000". Together with the modify of the
  // unseen id "1773100001" they leave exactly 2 sets, so a repeated create adds nothing and a
  // modify of an unknown set creates it.
  for (const char* path : {"/memo_set/create", "/memo_set/create", "/memo_set/modify"}) {
    EXPECT_EQ(client_.call(path, setForm(session_, "1773100000", "古诗"))["response_code"], devserver::kOk);
  }
  EXPECT_EQ(client_.call("/memo_set/modify", setForm(session_, "1773100001", "新集"))["response_code"],
            devserver::kOk);
  EXPECT_EQ(server_.setCount(userId_), 2);
  // Set "999" was never created, yet its discard still answers kOk.
  EXPECT_EQ(call("/memo_set/discard", {{"native_set_id", "999"}})["response_code"], devserver::kOk);
}

// The phone sends a set's discard as the last request of that set: a create or modify the phone gave
// up on that reaches the service after the discard is older than it and must not bring the set back,
// whether the service had the set before the discard or not.
TEST_F(MemoTest, ASetRequestArrivingAfterItsDiscardLeavesTheSetDiscarded) {
  // knownBeforeDiscard chooses whether the set exists before its discard; latePath is the request
  // that arrives after the discard.
  struct Case {
    const char* name;
    bool knownBeforeDiscard;
    const char* latePath;
  } cases[] = {
      {"late create of a set the service never had", false, "/memo_set/create"},
      {"late modify of a set the service never had", false, "/memo_set/modify"},
      {"late create of a set the service had", true, "/memo_set/create"},
      {"late modify of a set the service had", true, "/memo_set/modify"},
  };
  // n gives each case its own set id, so one case's discard cannot hide another's result. For
  // example, n=0 gives "17731000" + "10" = "1773100010", and the last case gets "1773100013".
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "17731000" + std::to_string(10 + n++);
    if (c.knownBeforeDiscard) {
      ASSERT_EQ(client_.call("/memo_set/create", setForm(session_, id, "古诗"))["response_code"], devserver::kOk);
    }
    ASSERT_EQ(call("/memo_set/discard", {{"native_set_id", id}})["response_code"], devserver::kOk);
    Form late = setForm(session_, id, "迟到");
    late["last_edit_time"] = "1773200000";  // later than anything the service holds of the set
    // The late request is answered kOk even though it is ignored, so the phone stops resending it;
    // the count and list below prove it had no effect.
    EXPECT_EQ(client_.call(c.latePath, late)["response_code"], devserver::kOk);
    EXPECT_EQ(server_.setCount(userId_), 0);
    EXPECT_TRUE(call("/memo_set/all_sets", {})["response_data"].empty());
  }
}

// Adding the same native_memo_id twice yields one note with one memo_id. The listed item carries
// values that addNote() never passes: the set id, due_time, allow_review and the counts come from
// noteForm() or from the service.
TEST_F(MemoTest, ANoteIsAddedOnceAndListedWithItsReviewRecord) {
  const std::string memoId = addNote("1773108000123");
  EXPECT_GE(memoId.size(), 3u);
  // A repeated add returns the memo_id of the existing note instead of creating a second one;
  // noteCount() confirms it below.
  EXPECT_EQ(addNote("1773108000123"), memoId);
  EXPECT_EQ(server_.noteCount(userId_), 1);

  const json list = call("/memo/all_my_memos", {})["response_data"];
  ASSERT_EQ(list.size(), 1u);
  const json& item = list[0];
  EXPECT_EQ(item["memo_id"], memoId);
  EXPECT_EQ(item["native_memo_id"], "1773108000123");
  EXPECT_EQ(item["native_set_id"], "1773100000");
  EXPECT_EQ(item["title"], "<p>q</p>");
  EXPECT_EQ(item["due_time"], "2026-03-11");
  EXPECT_EQ(item["allow_review"], "1");
  EXPECT_EQ(item["reviewed_times_in_plan"], 0);
  // last_edit_time comes back as a number, while due_time and allow_review come back as strings.
  EXPECT_EQ(item["last_edit_time"], 1773108000);
  EXPECT_FALSE(item.contains("img")) << "a note added without an image has no img";
}

// The three paths each change a different part of a note: modify_memo edits texts and the set,
// update_all_fields also sets counts, and change_review_status flips allow_review.
TEST_F(MemoTest, ANoteChangesThroughEachOfItsPaths) {
  const std::string memoId = addNote("1");
  // An empty img clears the image, and native_set_id "2" moves the note to another set. Neither
  // set has to exist for the change to be accepted.
  ASSERT_EQ(call("/memo/modify_memo", {{"memo_id", memoId},
                                       {"title", "<p>新问题</p>"},
                                       {"content", "<p>新答案</p>"},
                                       {"img", ""},
                                       {"native_set_id", "2"},
                                       {"last_edit_time", "1773200000"}})["response_code"],
            devserver::kOk);
  auto note = server_.note(memoId);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->title, "<p>新问题</p>");
  EXPECT_EQ(note->nativeSetId, "2");
  EXPECT_EQ(note->img, "");

  // The form is built from noteForm() without create_time, with the existing memo_id added. Its
  // last_edit_time comes after the one before, so the change is newer and is applied.
  Form all = noteForm(session_, "1", "<p>全部</p>");
  all.erase("create_time");
  all["memo_id"] = memoId;
  all["img"] = "202603/memo/abc.jpg";
  all["plan_reviewed_times"] = "2";
  // A negative forgotten_times is stored exactly as given (-1), so this path does no range check
  // on it.
  all["forgotten_times"] = "-1";
  all["last_edit_time"] = "1773300000";  // after the change above
  ASSERT_EQ(client_.call("/memo/update_all_fields", all)["response_code"], devserver::kOk);
  note = server_.note(memoId);
  EXPECT_EQ(note->title, "<p>全部</p>");
  EXPECT_EQ(note->img, "202603/memo/abc.jpg");
  EXPECT_EQ(note->planReviewedTimes, 2);
  EXPECT_EQ(note->forgottenTimes, -1);

  // "inactivate" stores "0", "activate" stores "1", and any other action, such as "pause", is
  // refused with kBadRequest.
  EXPECT_EQ(call("/memo/change_review_status", {{"memo_id", memoId}, {"action", "inactivate"}})["response_code"],
            devserver::kOk);
  EXPECT_EQ(server_.note(memoId)->allowReview, "0");
  EXPECT_EQ(call("/memo/change_review_status", {{"memo_id", memoId}, {"action", "activate"}})["response_code"],
            devserver::kOk);
  EXPECT_EQ(server_.note(memoId)->allowReview, "1");
  EXPECT_EQ(call("/memo/change_review_status", {{"memo_id", memoId}, {"action", "pause"}})["response_code"],
            devserver::kBadRequest);
}

// A request the phone gave up on may reach the service after the request that replaced it. Applied
// then, it would undo the later change while the phone believes the service has it. Each path keeps
// the later state (by last_edit_time for texts, by reviewed_times for review records) and still
// answers 10000.
TEST_F(MemoTest, AChangeArrivingAfterALaterOneDoesNotUndoIt) {
  // The set and the note are shared by every case below. Each case checks that a newer request is
  // not undone by an older one arriving after it.
  ASSERT_EQ(client_.call("/memo_set/create", setForm(session_, "1773100000", "古诗"))["response_code"], devserver::kOk);
  const std::string memoId = addNote("1");
  // edit() builds a full note form for the same memo, differing only in title, edit time and
  // reviewed_times, so the title alone shows which request was applied.
  auto edit = [&](const std::string& title, const char* lastEditTime, const char* reviewed) {
    Form form = noteForm(session_, "1", title);
    form.erase("create_time");
    form["memo_id"] = memoId;
    form["img"] = "";
    form["last_edit_time"] = lastEditTime;
    form["reviewed_times"] = reviewed;
    return form;
  };
  auto setEdit = [&](const std::string& name, const char* lastEditTime) {
    Form form = setForm(session_, "1773100000", name);
    form["last_edit_time"] = lastEditTime;
    return form;
  };
  // The batch's due_time is derived from its count, e.g. 5 gives "2026-03-15" and 4 gives
  // "2026-03-14", so an older batch applied by mistake would also show up in dueTime.
  auto reviews = [&](int reviewed) {
    return Form{{"session_id", session_},
                {"memo_review_data", json::array({{{"memo_id", memoId}, {"reviewed_times", reviewed},
                                                   {"due_time", "2026-03-1" + std::to_string(reviewed)}}})
                                         .dump()}};
  };
  // The times rise from row to row (…02 to …08). Each row's later request is therefore newer than
  // anything an earlier row stored; otherwise it would itself be refused as older.
  struct Case {
    const char* path;
    Form later, earlier;
  } cases[] = {
      {"/memo/modify_memo", edit("<p>later</p>", "1773200002", "0"), edit("<p>earlier</p>", "1773200001", "0")},
      {"/memo/update_all_fields", edit("<p>later all</p>", "1773200004", "3"), edit("<p>earlier all</p>", "1773200003", "2")},
      {"/memo/update_review", reviews(5), reviews(4)},
      {"/memo_set/modify", setEdit("later set", "1773200006"), setEdit("earlier set", "1773200005")},
      {"/memo_set/create", setEdit("later create", "1773200008"), setEdit("earlier create", "1773200007")},
  };
  // For each row the later request is sent first and the note and set are snapshotted. Then the
  // earlier request is sent, and every field it could touch must equal the snapshot.
  for (const auto& c : cases) {
    ASSERT_EQ(client_.call(c.path, c.later)["response_code"], devserver::kOk) << c.path;
    const auto note = server_.note(memoId);
    // at(0) relies on the set created above being this user's only set.
    const auto set = server_.sets(userId_).at(0);
    EXPECT_EQ(client_.call(c.path, c.earlier)["response_code"], devserver::kOk) << c.path;
    const auto after = server_.note(memoId);
    EXPECT_EQ(after->title, note->title) << c.path;
    EXPECT_EQ(after->lastEditTime, note->lastEditTime) << c.path;
    EXPECT_EQ(after->reviewedTimes, note->reviewedTimes) << c.path;
    EXPECT_EQ(after->dueTime, note->dueTime) << c.path;
    EXPECT_EQ(server_.sets(userId_).at(0).setName, set.setName) << c.path;
  }
  // The final title comes from the update_all_fields row and the final count 5 from update_review,
  // because the later rows touch neither. "later create" shows that a create of an existing set
  // with a newer time acts as a change.
  EXPECT_EQ(server_.note(memoId)->title, "<p>later all</p>");
  EXPECT_EQ(server_.note(memoId)->reviewedTimes, 5);
  EXPECT_EQ(server_.sets(userId_).at(0).setName, "later create");
  // An equal time or count is not older: a repeat of the latest request still applies.
  ASSERT_EQ(client_.call("/memo/modify_memo", edit("<p>same second</p>", "1773200004", "0"))["response_code"],
            devserver::kOk);
  EXPECT_EQ(server_.note(memoId)->title, "<p>same second</p>");
}

// Discarding a note twice succeeds both times. After that the note is gone for every other path
// (kNotFound), and an id that never existed is also kNotFound. Set discard, by contrast, answers
// kOk for an unknown id.
TEST_F(MemoTest, ADiscardedNoteLeavesTheListAndCanBeDiscardedAgainButNotChanged) {
  const std::string memoId = addNote("1");
  EXPECT_EQ(call("/memo/discard", {{"memo_id", memoId}})["response_code"], devserver::kOk);
  EXPECT_EQ(call("/memo/discard", {{"memo_id", memoId}})["response_code"], devserver::kOk);
  EXPECT_TRUE(call("/memo/all_my_memos", {})["response_data"].empty());
  EXPECT_EQ(server_.noteCount(userId_), 0);
  EXPECT_EQ(call("/memo/change_review_status", {{"memo_id", memoId}, {"action", "activate"}})["response_code"],
            devserver::kNotFound);
  EXPECT_EQ(call("/memo/discard", {{"memo_id", "unknown"}})["response_code"], devserver::kNotFound);
}

// An add the phone gave up on (its reply was late, the add was sent again and answered, then the note
// was discarded) may reach the service after the discard: it is older than the discard and must not
// bring the note back, whatever its edit time; it still succeeds with the note's id.
TEST_F(MemoTest, ANoteAddArrivingAfterItsDiscardLeavesTheNoteDiscarded) {
  struct Case {
    const char* name;
    const char* lateEditTime;
  } cases[] = {
      {"late add as first sent", "1773108000"},
      {"late add with a later edit time", "1773200000"},
  };
  // Each case uses its own native id, "1773108000110" and then "1773108000111", so the second
  // case's add does not meet the first case's discarded note.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string nativeMemoId = "17731080001" + std::to_string(10 + n++);
    const std::string memoId = addNote(nativeMemoId, "<p>first</p>");
    ASSERT_EQ(call("/memo/discard", {{"memo_id", memoId}})["response_code"], devserver::kOk);
    // The late add carries a different title. The stored title staying "<p>first</p>" shows that
    // nothing in the late add was applied.
    Form late = noteForm(session_, nativeMemoId, "<p>late</p>");
    late["last_edit_time"] = c.lateEditTime;
    const json reply = client_.call("/memo/add_memo", late);
    EXPECT_EQ(reply["response_code"], devserver::kOk) << reply.dump();
    // The reply still gives the discarded note's memo_id, so the phone can match it to its own
    // note even though nothing was stored.
    EXPECT_EQ(reply["response_data"].value("memo_id", ""), memoId);
    EXPECT_EQ(server_.noteCount(userId_), 0);
    EXPECT_TRUE(call("/memo/all_my_memos", {})["response_data"].empty());
    // noteCount() is 0, yet note() still returns the record with discarded set: a discard flags
    // the note rather than deleting it.
    const auto stored = server_.note(memoId);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->discarded);
    EXPECT_EQ(stored->title, "<p>first</p>");
  }
}

// Another user's note is refused on every path that names a note, and stays as it was.
TEST_F(MemoTest, ASessionCannotTouchAnotherUsersNote) {
  const std::string memoId = addNote("1", "<p>mine</p>");
  // sessionOf() registers a second account, and every attempt below is sent with that session but
  // names the first account's note.
  const std::string intruder = sessionOf("han.meimei@example.cn");
  Form all = noteForm(intruder, "1", "<p>stolen</p>");
  all["memo_id"] = memoId;
  all["img"] = "";
  // The attempts cover each path that takes a memo_id, including a review batch and a review log.
  // Each must answer kNotFound, the same as for an unknown id, with a non-empty message.
  const std::vector<std::pair<std::string, Form>> attempts = {
      {"/memo/modify_memo", all},
      {"/memo/update_all_fields", all},
      {"/memo/discard", {{"session_id", intruder}, {"memo_id", memoId}}},
      {"/memo/change_review_status", {{"session_id", intruder}, {"memo_id", memoId}, {"action", "inactivate"}}},
      {"/memo/update_review",
       {{"session_id", intruder}, {"memo_review_data", json::array({{{"memo_id", memoId}, {"due_time", "x"}}}).dump()}}},
      {"/review/log_detail",
       {{"session_id", intruder}, {"review_log", json::array({{{"memo_id", memoId}, {"review_time", "1"}}}).dump()}}},
  };
  for (const auto& [path, form] : attempts) {
    const json reply = client_.call(path, form);
    EXPECT_EQ(reply["response_code"], devserver::kNotFound) << path;
    EXPECT_FALSE(reply["response_error_message"].get<std::string>().empty());
  }
  // Every field one of the attempts could have touched is checked against its value from before
  // the attempts. No review log may have been stored.
  const auto note = server_.note(memoId);
  EXPECT_EQ(note->title, "<p>mine</p>");
  EXPECT_EQ(note->dueTime, "2026-03-11");
  EXPECT_EQ(note->allowReview, "1");
  EXPECT_FALSE(note->discarded);
  EXPECT_EQ(server_.reviewLogCount(userId_), 0);

  // Sets are named per user: the intruder's "same" set id is a set of its own.
  ASSERT_EQ(client_.call("/memo_set/create", setForm(session_, "7", "mine"))["response_code"], devserver::kOk);
  // The other account's discard of set "7" answers kOk but acts only on its own set "7", which it
  // never had, so this account still has 1 set.
  EXPECT_EQ(client_.call("/memo_set/discard", {{"session_id", intruder}, {"native_set_id", "7"}})["response_code"],
            devserver::kOk);
  EXPECT_EQ(server_.setCount(userId_), 1);
}

// One review batch is stored as a whole: either every entry applies or none does.
TEST_F(MemoTest, ReviewDataIsStoredAllOrNothing) {
  const std::string first = addNote("1");
  const std::string second = addNote("2");
  const json batch = json::array({{{"memo_id", first},
                                   {"reviewed_times", 3},
                                   {"plan_reviewed_times", 1},
                                   {"forgotten_times", 1},
                                   {"plan_update_time", "2026-03-10"},
                                   {"due_time", "2026-03-14"},
                                   {"allow_review", "1"}},
                                  {{"memo_id", second}, {"reviewed_times", "2"}}});
  // dump(4) sends indented JSON, and the second entry gives reviewed_times as the string "2"; both
  // forms are accepted. done reports 1 for the stored batch.
  const json reply = call("/memo/update_review", {{"memo_review_data", batch.dump(4)}});
  ASSERT_EQ(reply["response_code"], devserver::kOk);
  EXPECT_EQ(reply["response_data"]["done"], 1);
  EXPECT_EQ(server_.note(first)->reviewedTimes, 3);
  EXPECT_EQ(server_.note(first)->dueTime, "2026-03-14");
  EXPECT_EQ(server_.note(second)->reviewedTimes, 2);
  EXPECT_EQ(server_.note(second)->dueTime, "2026-03-11") << "a key left out keeps its value";

  // The first entry is valid (9) but the second is not ("x"). The whole batch is refused, and the
  // first note keeps 3.
  const json bad = json::array({{{"memo_id", first}, {"reviewed_times", 9}}, {{"memo_id", second}, {"reviewed_times", "x"}}});
  EXPECT_EQ(call("/memo/update_review", {{"memo_review_data", bad.dump()}})["response_code"], devserver::kBadRequest);
  EXPECT_EQ(server_.note(first)->reviewedTimes, 3) << "a refused batch changes nothing";
}

TEST_F(MemoTest, AReviewLogSentTwiceIsKeptOnce) {
  const std::string memoId = addNote("1");
  // Two identical logs for the same memo and review_time count as one record, so a resent upload
  // does not double the history.
  const json log = json::array({{{"memo_id", memoId}, {"review_time", "1773108000"}, {"review_result", "1"},
                                 {"review_mode", "plane"}}});
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(call("/review/log_detail", {{"review_log", log.dump()}})["response_code"], devserver::kOk);
  }
  EXPECT_EQ(server_.reviewLogCount(userId_), 1);
}

// Each case overwrites one field of an otherwise valid form with a bad value. The reply must be
// kBadRequest and must name that field. The cases cover non-integers, an out-of-range time, empty
// values, broken or wrongly shaped JSON, and ids with letters or a leading space.
TEST_F(MemoTest, MalformedValuesAreRefusedWithTheFieldNamed) {
  addNote("1");
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/memo/add_memo", "reviewed_times", "three"},
      {"/memo/add_memo", "forgotten_times", "1.5"},
      {"/memo/add_memo", "last_edit_time", "99999999999"},
      {"/memo/add_memo", "plan_reviewed_times", ""},
      {"/memo/add_memo", "native_memo_id", ""},
      {"/memo_set/create", "last_edit_time", "12a"},
      {"/memo/update_review", "memo_review_data", "{not json"},
      {"/memo/update_review", "memo_review_data", "{\"memo_id\": \"x\"}"},
      {"/review/log_detail", "review_log", "[1, 2]"},
      {"/tag/tag_list", "subject_id", "数学"},
      {"/wiki/wiki_list", "tag_id", " 103"},
  };
  for (const auto& [path, field, value] : cases) {
    // Cases other than set create start from noteForm() with native id "9". If an add_memo case
    // were wrongly accepted it would add a note, and the count check at the end would catch it.
    Form form = path == "/memo_set/create" ? setForm(session_, "1", "s") : noteForm(session_, "9", "t");
    form[field] = value;
    const json reply = client_.call(path, form);
    EXPECT_EQ(reply["response_code"], devserver::kBadRequest) << path << " " << field << "=" << value;
    EXPECT_NE(reply["response_error_message"].get<std::string>().find(field), std::string::npos)
        << reply["response_error_message"];
  }
  // A missing field gets its own exact message naming the field, apart from the bad-value message.
  Form missing = noteForm(session_, "9", "t");
  missing.erase("title");
  EXPECT_EQ(client_.call("/memo/add_memo", missing)["response_error_message"], "缺少参数: title");
  EXPECT_EQ(server_.noteCount(userId_), 1);
}

// A JSON number is taken by its value or refused: one the column cannot hold never wraps around
// into another value.
TEST_F(MemoTest, ReviewCountsOutsideTheirRangeAreRefusedNotWrapped) {
  const std::string memoId = addNote("1");
  // The values cover 2^64−1, 2^63, 2^63−1, 2^32, 2^31, −2^31−1 and −2^63−1, plus an exponent form
  // and a fraction. All of them are refused, so reviewed_times only takes whole numbers from
  // −2147483648 to 2147483647.
  for (const char* number : {"18446744073709551615", "9223372036854775808", "9223372036854775807", "4294967296",
                             "2147483648", "-2147483649", "-9223372036854775809", "1e3", "2.0"}) {
    // The batch is assembled as text rather than through json, so each number literal reaches the
    // service exactly as written instead of being converted on the client first.
    const std::string batch = std::string(R"([{"memo_id": ")") + memoId + R"(", "reviewed_times": )" + number + "}]";
    const json reply = call("/memo/update_review", {{"memo_review_data", batch}});
    EXPECT_EQ(reply["response_code"], devserver::kBadRequest) << number;
    EXPECT_EQ(reply["response_error_message"], "参数格式错误: reviewed_times") << number;
    EXPECT_EQ(server_.note(memoId)->reviewedTimes, 0) << number;
  }
  // Rising, since a count lower than the stored one is an older record and is not taken; the lowest
  // on a note added with it.
  Form lowest = noteForm(session_, "lowest", "t");
  // The lowest value goes in through add_memo, since update_review would refuse any count below
  // the note's stored 0 as older.
  lowest["reviewed_times"] = "-2147483648";
  const std::string lowestId = client_.call("/memo/add_memo", lowest)["response_data"].value("memo_id", "");
  // The values run −2147483648 on the note added with that count (equal, so applied), then 7 and
  // 2147483647 on memoId, each higher than the one stored before it.
  for (const int64_t number : {int64_t{-2147483648}, int64_t{7}, int64_t{2147483647}}) {
    const std::string noteId = number < 0 ? lowestId : memoId;
    const std::string batch =
        std::string(R"([{"memo_id": ")") + noteId + R"(", "reviewed_times": )" + std::to_string(number) + "}]";
    ASSERT_EQ(call("/memo/update_review", {{"memo_review_data", batch}})["response_code"], devserver::kOk);
    EXPECT_EQ(server_.note(noteId)->reviewedTimes, number);
  }
}

// Two requests on the same session must get two different, non-empty tokens.
TEST_F(MemoTest, UploadTokensAreIssuedPerRequest) {
  const json first = call("/memo/upload_token", {});
  const json second = call("/memo/upload_token", {});
  ASSERT_EQ(first["response_code"], devserver::kOk);
  EXPECT_FALSE(first["response_data"]["upload_token"].get<std::string>().empty());
  EXPECT_NE(first["response_data"]["upload_token"], second["response_data"]["upload_token"]);
}

}  // namespace
}  // namespace servertest
