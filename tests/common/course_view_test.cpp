/*
 * Checks the two kinds of CourseView tile over notes made by the note fixture. plan() calls
 * ReviewManager::defaultValue() before it looks up the subject's plan row by name, and the count
 * tile is built from that row. The count tile shows how many notes are due today in a round label
 * filled with the subject's colour, and it has no image view. The image tile is built from a
 * Subject and shows the subject's picture, if it has one, above the subject's name.
 */
#include "common/course_view.h"

#include <gtest/gtest.h>

#include "plan/review_manager.h"
#include "plan/ui_color_util.h"
#include "platform/store/store.h"
#include "support/note_fixture.h"

namespace {

using testsupport::NoteFields;

class CourseViewTest : public testsupport::NoteTest {
 protected:
  std::shared_ptr<ReviewPlain> plan(const std::string& name) {
    ReviewManager::defaultValue();
    return store::mainContext().findFirst<ReviewPlain>("name == %@", {name});
  }
};

TEST_F(CourseViewTest, TheDueCountTileShowsTodaysDueNotesInTheSubjectsColour) {
  // Of the five notes, only the three due today with review allowed count for 数学: one falls due in
  // two days and one has allow_review "0", while 物理 has no notes and shows 0.
  addMemos(3, NoteFields{.course_name = "数学"});
  addMemo(NoteFields{.course_name = "数学", .dueInDays = 2});  // not due
  addMemo(NoteFields{.course_name = "数学", .allow_review = "0"});
  struct Case {
    const char* name;
    const char* count;
  };
  for (const Case& c : {Case{"数学", "3"}, Case{"物理", "0"}}) {
    auto tile = CourseView::initWithFrame_andCouserID(graphics::Rect(0, 0, 80, 80), *plan(c.name));
    EXPECT_EQ(tile->titleLable()->text(), c.count);
    EXPECT_EQ(tile->detailLabel()->text(), c.name) << "a review handler reads the subject from here";
    EXPECT_EQ(tile->titleLable()->backgroundColor(), UIColorUtil::colorwithCourseName(c.name));
    // A 50 x 50 label at (15, 10) whose corner radius is half its side, 25, is drawn as a circle
    // centred in the 80-wide tile.
    EXPECT_EQ(tile->titleLable()->frame(), graphics::Rect(15, 10, 50, 50));
    EXPECT_EQ(tile->titleLable()->layer().cornerRadius, 25);
    EXPECT_FALSE(tile->course_IV());
  }
}

TEST_F(CourseViewTest, TheImageTileShowsTheSubjectsImageOrAnEmptyAreaWithItsName) {
  for (const char* name : {"化学", "天文"}) {
    auto subject = std::make_shared<Subject>();
    subject->name = name;
    auto tile = CourseView::initWithFrame_andSubject(graphics::Rect(0, 0, 80, 80), subject);
    EXPECT_EQ(tile->detailLabel()->text(), name);
    EXPECT_EQ(tile->detailLabel()->frame(), graphics::Rect(0, 68, 80, 12));
    EXPECT_EQ(tile->subject(), subject);
    ASSERT_TRUE(tile->course_IV());
    // 化学 is expected to have a picture and 天文 not; in both cases the image view exists, so the
    // name still sits in the bottom 12 points.
    EXPECT_EQ(tile->course_IV()->image() != nullptr, std::string(name) == "化学");
  }
}

}  // namespace
