/*
 * Checks that NoteSearch::find matches the typed text literally against the stored HTML of a
 * note's question or answer. Deleted notes and other users' notes are left out. Matching keeps
 * case and accents, does not trim, and treats % and _ as plain characters. An empty text finds
 * nothing.
 */
#include "library/note_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/store/store.h"
#include "support/note_fixture.h"

namespace {

class NoteSearchTest : public testsupport::NoteTest {
 protected:
  // Files one note of the logged-in user, with the given fields overriding the defaults, and saves
  // it so the search can read it.
  void note(const std::string& title, const std::string& content, testsupport::NoteFields fields = {}) {
    auto memo = addMemo(fields);
    memo->title = title;
    memo->content = content;
    ASSERT_TRUE(store::mainContext().saveIntoParent());
  }

  std::vector<std::string> titlesFound(const std::string& text) {
    std::vector<std::string> titles;
    // Collects the found titles in the order find returns them; a missing title reads as empty.
    for (const auto& memo : NoteSearch::find(kUser, text)) titles.push_back(memo->title.get().value_or(""));
    return titles;
  }
};

TEST_F(NoteSearchTest, MatchesTheStoredHtmlLiterallyInQuestionOrAnswer) {
  note("<p>Photosynthesis</p>", "<div>light</div>");
  note("<p>光合作用</p>", "<p>叶绿体 Photosynthesis</p>");
  note("<p>café</p>", "<p>100%_done</p>");
  // A deleted note and a note owned by someone else both contain the word, so any hit on them
  // shows up as an unexpected title.
  note("<p>hidden Photosynthesis</p>", "", {.isdelete = true});
  note("<p>other user's Photosynthesis</p>", "", {.user_id = "someone-else"});

  struct Case {
    std::string text;
    std::vector<std::string> titles;
  };
  const std::vector<Case> cases = {
      {"Photosynthesis", {"<p>Photosynthesis</p>", "<p>光合作用</p>"}},  // question of one, answer of another
      {"div", {"<p>Photosynthesis</p>"}},                                // markup matches
      {"photosynthesis", {}},                                            // case matters
      {"cafe", {}},                                                      // accents matter
      {"café", {"<p>café</p>"}},
      {"%_", {"<p>café</p>"}},          // no pattern characters
      {" Photosynthesis", {"<p>光合作用</p>"}},  // used as typed, not trimmed
      {"叶绿体", {"<p>光合作用</p>"}},
      {"", {}},  // an empty text finds nothing
  };
  // The text is printed in quotes so that leading spaces and an empty text are visible when a case
  // fails.
  for (const auto& c : cases) EXPECT_EQ(titlesFound(c.text), c.titles) << "'" << c.text << "'";
}

}  // namespace
