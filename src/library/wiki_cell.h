// The cell of one library entry: its question always, its answer when expanded (or "查看答案" when not),
// and a check box.
//
// The cell renders HTML only when it is given another entry than the one it shows (by identity) or
// when its expanded state changes, and renders the answer only when the entry is shown expanded, so
// scrolling back to an entry in a reused cell that still holds it renders nothing.
//
// A text of more than RenderedNoteText::kBackgroundBytes (a long answer) is parsed on a background
// queue: the cell shows at once, its view empty, and its views are placed again when the text arrives.
// A cell reused, or given another entry whose answer it does not show, drops the parse under way.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "library/wiki.h"
#include "notedisplay/note_display.h"
#include "notedisplay/note_render_options.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class WikiCell : public ui::TableViewCell {
 public:
  static constexpr const char* kAnswerHint = "查看答案";

  explicit WikiCell(std::string reuseIdentifier);
  static std::shared_ptr<WikiCell> create(std::string reuseIdentifier) {
    return std::make_shared<WikiCell>(std::move(reuseIdentifier));
  }

  // Shows `entry`, expanded or not, checked or not (see the class comment for what is rendered).
  void setWikiData_andExpend_andChecked(std::shared_ptr<const Wiki> entry, bool expand, bool checked);
  // The row height for the entry: the question's height, the answer's (or the hint's) and the margins.
  // Measured with images up to (W − 25) by H, through the shared height cache.
  static double getCellHeightWithCellData_andExpend(const Wiki& entry, bool expand);

  // The delegate of both HTML views (the screen's note display).
  void setTextDelegate(std::weak_ptr<html::AttributedTextViewDelegate> delegate);
  // Runs with the entry each time the check box is tapped.
  void setCellCheckedBlock(std::function<void(const std::shared_ptr<const Wiki>&)> block) {
    cellCheckedBlock_ = std::move(block);
  }
  bool isChecked() const { return isChecked_; }
  void setIsChecked(bool checked) { isChecked_ = checked; }
  bool isExpand() const { return isExpand_; }
  const std::shared_ptr<const Wiki>& wikiData() const { return wikiData_; }
  // The identity of the entry last rendered; 0 before the first.
  uintptr_t cellHash() const { return cellHash_; }

  // The check box's action: flips it, follows it with isChecked and passes the entry to the block.
  void checkedAction(ui::Button& sender);

  const std::shared_ptr<ui::Button>& checkBox() const { return checkBox_; }
  const std::shared_ptr<ui::Label>& answerLabel() const { return answerLabel_; }
  const ui::ViewPtr& leftSepView() const { return leftSepView_; }
  // The HTML views; made on first use.
  const std::shared_ptr<html::AttributedTextView>& titleContentView();
  const std::shared_ptr<html::AttributedTextView>& contentContentView();
  // How many times this cell rendered HTML (question and answer counted apart).
  int renderCount() const { return renderCount_; }

 void prepareForReuse() override;

 protected:
  void layoutSubviews() override;

 private:
  void render(RenderedNoteText& text, const std::string& html);
  void placeViews();

  std::shared_ptr<const Wiki> wikiData_;
  bool isExpand_ = false;
  bool isChecked_ = false;
  uintptr_t cellHash_ = 0;
  std::shared_ptr<ui::Button> checkBox_;
  std::shared_ptr<ui::Label> answerLabel_;
  ui::ViewPtr leftSepView_;
  RenderedNoteText title_;
  RenderedNoteText content_;
  std::weak_ptr<html::AttributedTextViewDelegate> textDelegate_;
  std::function<void(const std::shared_ptr<const Wiki>&)> cellCheckedBlock_;
  int renderCount_ = 0;
};
