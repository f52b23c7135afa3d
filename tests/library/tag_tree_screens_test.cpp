// The tag tree of the knowledge library, through the UI against the development service: the
// subject's chapters, the expandable two-level list, and the way down to the entries screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/second_subject_vc.h"
#include "library/subject_detail_vc.h"
#include "library/subject_vc.h"
#include "library_ui_fixture.h"
#include "platform/graphics/image.h"
#include "platform/ui/alert.h"
#include "platform/ui/progress_overlay.h"

namespace {

using devserver::Fault;

// Builds on the library UI fixture, which supplies the development server, the navigation stack
// and the subject's numbered tags. The helpers here push screens and read back what their tables
// show.
class TagTreeScreensTest : public librarytest::LibraryUiTest {
 protected:
  // Pushes the subject screen without animation, then drains the run loop so the tag-list request
  // and the table reload have finished before the screen is returned.
  std::shared_ptr<SubjectVC> openSubject() {
    auto screen = SubjectVC::create();
    screen->setSubject_id(subject().id);
    screen->setCourse_id(std::to_string(subject().courseId));
    navigation().pushViewController(screen, false);
    runUntilIdle();
    return screen;
  }

  // Scrolls each row into view before asking for its cell. A missing cell records an empty string,
  // so indexes in the result still match rows.
  std::vector<std::string> rowTexts(ui::TableView& table, int section = 0) {
    std::vector<std::string> texts;
    for (int row = 0; row < table.numberOfRowsInSection(section); ++row) {
      table.scrollToRowAtIndexPath({section, row}, ui::ScrollPosition::None, false);
      auto cell = table.cellForRowAtIndexPath({section, row});
      texts.push_back(cell ? cell->textLabel()->text() : "");
    }
    return texts;
  }

  // Opens chapter `local` of the subject from the subject screen.
  std::shared_ptr<SecondSubjectVC> openChapter(SubjectVC& screen, int row) {
    // The row tap pushes the chapter screen; settle lets the push finish so that top() finds it.
    EXPECT_TRUE(ui().tapRow(*screen.mainTable(), {0, row}));
    settle();
    return top<SecondSubjectVC>();
  }

  std::shared_ptr<TreeSectionHeader> header(SecondSubjectVC& screen, int section) {
    // The cast yields null for any header that is not a TreeSectionHeader.
    return std::dynamic_pointer_cast<TreeSectionHeader>(screen.treeTableView()->headerViewForSection(section));
  }

  static bool shows(const ui::ImageView& view, const char* name) {
    // An empty image view never counts as showing a name, even if the bundle lookup also returns
    // nothing.
    return view.image() && view.image() == graphics::bundleImage(name);
  }
};

TEST_F(TagTreeScreensTest, BrowsesFromTheSubjectThroughBothListLevelsToTheEntriesOfAFifthLevelTag) {
  auto subjectScreen = openSubject();
  EXPECT_EQ(subjectScreen->title(), std::string(subject().name));
  // Opening the subject sends exactly one tag-list request, carrying the subject id as a string.
  EXPECT_EQ(server_.receivedCount("/tag/tag_list"), 1);
  EXPECT_EQ(server_.received("/tag/tag_list").back().at("subject_id"), std::to_string(subject().id));
  // The root rows are the subject's level-3 tags in reply order: local tags 1 and 6, then a third
  // chapter.
  EXPECT_EQ(rowTexts(*subjectScreen->mainTable()),
            (std::vector<std::string>{std::string(tag(1).name), std::string(tag(6).name), "综合练习"}));
  EXPECT_FALSE(ui::ProgressOverlay::current());

  auto chapter = openChapter(*subjectScreen, 0);
  ASSERT_TRUE(chapter);
  EXPECT_EQ(chapter->title(), std::string(tag(1).name));
  // Pointer equality: the chapter screen is given the node from the subject screen's own list.
  EXPECT_EQ(chapter->currentTag(), subjectScreen->dataArray().at(0)) << "the tree's own tag, not a copy";
  ASSERT_EQ(chapter->treeTableView()->numberOfSections(), 2);
  // treeOpenArray holds the indexes of the open sections as strings; when it is empty, every
  // section has zero rows.
  EXPECT_EQ(chapter->treeTableView()->numberOfRowsInSection(0), 0) << "every section starts closed";
  EXPECT_EQ(header(*chapter, 0)->label()->text(), std::string(tag(2).name));
  EXPECT_TRUE(shows(*header(*chapter, 0)->icon(), "close"));
  // Header icons encode state: close and open for a section with children, quan for a fourth-level
  // tag with none.
  EXPECT_TRUE(shows(*header(*chapter, 1)->icon(), "quan")) << "a fourth-level tag without children";

  ui().tap(*header(*chapter, 0));
  // A header tap adds its section's index and fills the section with that tag's level-5 children.
  EXPECT_EQ(chapter->treeOpenArray(), std::vector<std::string>{"0"});
  EXPECT_TRUE(shows(*header(*chapter, 0)->icon(), "open"));
  ASSERT_EQ(chapter->treeTableView()->numberOfRowsInSection(0), 2);
  auto first = std::dynamic_pointer_cast<TreeLeafCell>(chapter->treeTableView()->cellForRowAtIndexPath({0, 0}));
  auto last = std::dynamic_pointer_cast<TreeLeafCell>(chapter->treeTableView()->cellForRowAtIndexPath({0, 1}));
  EXPECT_EQ(first->label()->text(), std::string(tag(3).name));
  EXPECT_TRUE(shows(*first->icon(), "child"));
  // The final row of an open section uses the last_child icon, and earlier rows use child.
  EXPECT_TRUE(shows(*last->icon(), "last_child"));

  // Tapping a fifth-level row opens the entries screen for that one tag, with the subject's course
  // id passed along.
  ASSERT_TRUE(ui().tapRow(*chapter->treeTableView(), {0, 1}));
  settle();
  auto entries = top<SubjectDetailVC>();
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->title(), std::string(tag(4).name));
  EXPECT_EQ(entries->course_id(), std::to_string(subject().courseId));
  ASSERT_EQ(entries->allTagArray().size(), 1u);
  EXPECT_EQ(entries->allTagArray()[0]->tagid, tag(4).id);
  // The entries screen holds a copy of the tag, not the node in the chapter's tree.
  EXPECT_NE(entries->allTagArray()[0], chapter->currentTag()->subArray->at(0)->subArray->at(1)) << "a copy";
  EXPECT_EQ(server_.received("/wiki/wiki_list").back().at("tag_id"), std::to_string(tag(4).id));
  EXPECT_EQ(int(entries->wikisArray().size()), int(entriesOf(tag(4).id).size()));
  EXPECT_FALSE(chapter->treeTableView()->indexPathForSelectedRow()) << "the row is deselected";
}

TEST_F(TagTreeScreensTest, SectionsOpenAndCloseOnTheirOwnAndATagWithoutChildrenOpensItsEntries) {
  auto subjectScreen = openSubject();
  auto chapter = openChapter(*subjectScreen, 2);  // 综合练习: two sections of two points each
  ASSERT_TRUE(chapter);
  ASSERT_EQ(chapter->treeTableView()->numberOfSections(), 2);

  ui().tap(*header(*chapter, 0));
  ui().tap(*header(*chapter, 1));
  // Sections toggle independently: each tap adds or removes only its own index.
  EXPECT_EQ(chapter->treeOpenArray(), (std::vector<std::string>{"0", "1"}));
  ui().tap(*header(*chapter, 0));
  EXPECT_EQ(chapter->treeOpenArray(), std::vector<std::string>{"1"});
  // treeOpenString keeps the index of the last section tapped, even when that tap closed it.
  EXPECT_EQ(chapter->treeOpenString(), "0");
  EXPECT_EQ(chapter->treeTableView()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(chapter->treeTableView()->numberOfRowsInSection(1), 2) << "the other section stays open";
  EXPECT_TRUE(shows(*header(*chapter, 0)->icon(), "close"));
  EXPECT_TRUE(shows(*header(*chapter, 1)->icon(), "open"));

  // Back to the subject, into the first chapter: its second section has no children.
  navigation().popViewController(false);
  // Popping and then tapping again builds a new chapter screen, so no open state carries over.
  runUntilIdle();
  chapter = openChapter(*subjectScreen, 0);
  ASSERT_TRUE(chapter);
  EXPECT_TRUE(chapter->treeOpenArray().empty()) << "a new list starts closed";
  // The header of a childless fourth-level tag goes straight to that tag's entries instead of
  // opening, so treeOpenArray stays empty and the icon stays quan.
  ui().tap(*header(*chapter, 1));
  settle();
  auto entries = top<SubjectDetailVC>();
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->title(), std::string(tag(5).name));
  EXPECT_TRUE(chapter->treeOpenArray().empty());
  EXPECT_TRUE(shows(*header(*chapter, 1)->icon(), "quan"));
}

TEST_F(TagTreeScreensTest, OpeningAndClosingASectionFadesItsRows) {
  auto subjectScreen = openSubject();
  auto chapter = openChapter(*subjectScreen, 2);
  ASSERT_TRUE(chapter);
  ui::TableView& table = *chapter->treeTableView();
  ui().tap(*header(*chapter, 0));
  auto row = table.cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(row);
  // Inserted rows start fully transparent and reach alpha 1 after one row-animation duration.
  EXPECT_DOUBLE_EQ(row->presentation().alpha, 0) << "an opened section's rows fade in";
  ui().advance(ui::kRowAnimationDuration);
  EXPECT_DOUBLE_EQ(row->presentation().alpha, 1);

  ui().tap(*header(*chapter, 0));
  EXPECT_EQ(table.numberOfRowsInSection(0), 0);
  // A removed row stays a subview of the table while it fades; halfway its alpha is strictly
  // between 0 and 1, and it is detached only at the end.
  EXPECT_EQ(row->superview().get(), &table) << "a closed section's rows fade out";
  ui().advance(ui::kRowAnimationDuration / 2);
  EXPECT_GT(row->presentation().alpha, 0);
  EXPECT_LT(row->presentation().alpha, 1);
  ui().advance(ui::kRowAnimationDuration / 2);
  EXPECT_EQ(row->superview(), nullptr);
}

TEST_F(TagTreeScreensTest, RefusedAndFailedRequestsLeaveAnEmptyListWithTheirMessages) {
  // Each case scripts one fault on the tag-list endpoint, opens the subject, and expects an empty
  // list. Reply-code refusals show no overlay, HTTP failures and non-JSON bodies show an error
  // overlay, and only code 10003 raises the forced-logout alert.
  struct Case {
    const char* name;
    Fault fault;
    const char* errorShown;  // nullptr: no error overlay
    bool forcedLogout;
  };
  const std::vector<Case> cases = {
      {"other reply code", Fault::replyCode(10009, "服务器错误"), nullptr, false},
      {"signed in elsewhere", Fault::replyCode(10003, "帐号在别的手机登录"), nullptr, true},
      {"HTTP error with a message", Fault::httpStatus(500, R"({"response_error_message":"维护中"})"), "维护中", false},
      {"HTTP error without a body", Fault::httpStatus(502, ""), "失败,请重新再试试!", false},
      {"not JSON", Fault::body("<html>oops</html>", "text/html"), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.script("/tag/tag_list", c.fault);
    auto screen = openSubject();
    EXPECT_EQ(screen->mainTable()->numberOfRowsInSection(0), 0);
    auto overlay = ui::ProgressOverlay::current();
    if (c.errorShown) {
      ASSERT_TRUE(overlay);
      EXPECT_EQ(overlay->kind(), ui::ProgressOverlay::Kind::Error);
      EXPECT_EQ(overlay->status(), c.errorShown);
    } else {
      EXPECT_FALSE(overlay);
    }
    auto alert = ui().findOfType<ui::Alert>();
    EXPECT_EQ(bool(alert), c.forcedLogout);
    if (alert) {
      EXPECT_EQ(alert->message(), "帐号在别的手机登录,您被强制退出!");
      // The alert, the overlay and the pushed screen are removed after each case, so the next case
      // starts again from the fixture's navigation stack.
      alert->removeFromSuperview();
    }
    ui::ProgressOverlay::dismiss();
    navigation().popViewController(false);
    runUntilIdle();
  }
}

}  // namespace
