// The note cell of a set's list, also used by the search results: the question and the answer as
// rendered note HTML, each with its icon, a line between them, and the note's mastery icon.
//
// Layout (w, h: the cell's size, in points): the question at (73, 20, w - 88, Q), Q being the height the
// question needs at that width when above 40, else 50; the line at (73, 20 + Q + 5, w, 1); the answer,
// without insets, at (73, 20 + Q + 16, w - 88, its height); the icons at (15, 20) and (15, 20 + Q + 16);
// the mastery icon at (w - 65, h - 15, 48, 11). getHeightByData gives the row the height this needs.
//
// The text views parse only when given a different text (RenderedNoteText), a long one off the main thread:
// its view shows no text until it is parsed. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/memo.h"
#include "notedisplay/note_display.h"
#include "platform/ui/image_view.h"
#include "platform/ui/table_view.h"

// The hashes (noteHtmlHash) of a note's question and answer.
struct NoteTextHashes {
  uint64_t question = 0;
  uint64_t answer = 0;
  static NoteTextHashes of(const Memo& memo);
};

// The NoteTextHashes of a list's notes, each computed on its row's first use and kept until the list
// reads its notes again. A list asks a row's height on every reload and fills its cell each time the row
// scrolls into view, and hashing a 4 MB note takes some milliseconds of the main thread.
class NoteRowHashes {
 public:
  // The list read its notes afresh: every hash is forgotten.
  void reset() { hashes_.clear(); }
  // The list dropped the note at `index`.
  void erase(size_t index);
  // The hashes of `memo`, the list's note at `index`.
  const NoteTextHashes& of(size_t index, const Memo& memo);

 private:
  std::vector<std::optional<NoteTextHashes>> hashes_;
};

class DetailCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "celldata_reuse";
  static constexpr const char* kSeparatorReuseIdentifier = "cellSepReuse";
  static constexpr double kSeparatorHeight = 10;
  // The height of a note row whose question and answer are short (each at most 40 points): what a list
  // assumes for a note row until it measures it.
  static constexpr double kEstimatedHeight = 50 + 70 + 31;

  explicit DetailCell(std::string reuseIdentifier);
  static std::shared_ptr<DetailCell> initWithReuseIdentifier(std::string reuseIdentifier) {
    return std::make_shared<DetailCell>(std::move(reuseIdentifier));
  }

  // The screen's text-view delegate (NoteDisplay::textViewDelegate), given to both text views. Set it
  // before the texts.
  void setTextDelegate(std::weak_ptr<html::AttributedTextViewDelegate> delegate);
  void setQuestionHtmlString_withOption(const std::string& html, const NoteRenderOptions& options);
  void setAnswerHtmlString_withOption(const std::string& html, const NoteRenderOptions& options);
  // Shows `memo`'s question and answer with `delegate` on both text views, images at most the size of
  // `listBounds` less 90 points each way (listBounds: the bounds of the screen that holds the list).
  // Leaves the mastery icon as it is.
  void showNote(const Memo& memo, graphics::Size listBounds, std::weak_ptr<html::AttributedTextViewDelegate> delegate);
  // The same with the note's hashes given (kept by the list).
  void showNote(const Memo& memo, const NoteTextHashes& hashes, graphics::Size listBounds,
                std::weak_ptr<html::AttributedTextViewDelegate> delegate);
  // The mastery level (the plan step); 1 to 3 show their icon, any other level "zhangwodu0". Lays the
  // cell out again at once.
  void setZhangwodu(int32_t level);
  int32_t zhangwodu() const { return zhangwodu_; }

  // The row height of a note: the question and the answer measured at W - 88 (W: the main screen's
  // width) with 5-point insets and the list's largest image size (W - 90, H - 90), then
  // (a > 40 ? a : 50) + (q > 40 ? q + 20 : 70) + 31.
  static double getHeightByData(const Memo& memo);
  static double getHeightByData(const Memo& memo, const NoteTextHashes& hashes);
  // The same from the two texts.
  static double heightForTexts(const std::string& question, const std::string& answer);

  // The lists' cells: a note cell of the table's pool or a new one, and the separator row (a band of
  // "#eeeeee" the screen's width and 10 points high, no selection highlight).
  static std::shared_ptr<DetailCell> dequeue(ui::TableView& table);
  static ui::TableViewCellPtr separatorCell(ui::TableView& table);

  // ---- Parts (for inspection) ----
  const std::shared_ptr<ui::ImageView>& imageView1() const { return imageView1_; }
  const std::shared_ptr<ui::ImageView>& imageView2() const { return imageView2_; }
  const std::shared_ptr<ui::ImageView>& zhangwoIV() const { return zhangwoIV_; }
  const ui::ViewPtr& sepView() const { return sepView_; }
  // None before the first text.
  std::shared_ptr<html::AttributedTextView> questionDTContentView() const { return questionView_; }
  std::shared_ptr<html::AttributedTextView> answerDTContentView() const { return answerView_; }
  uint64_t questionHash() const { return question_.renderedHash(); }
  uint64_t answerHash() const { return answer_.renderedHash(); }

 protected:
  void layoutSubviews() override;

 private:
  std::shared_ptr<html::AttributedTextView> textView(RenderedNoteText& text, bool insets);

  std::shared_ptr<ui::ImageView> imageView1_;
  std::shared_ptr<ui::ImageView> imageView2_;
  std::shared_ptr<ui::ImageView> zhangwoIV_;
  ui::ViewPtr sepView_;
  RenderedNoteText question_;
  RenderedNoteText answer_;
  std::shared_ptr<html::AttributedTextView> questionView_;
  std::shared_ptr<html::AttributedTextView> answerView_;
  std::weak_ptr<html::AttributedTextViewDelegate> textDelegate_;
  int32_t zhangwodu_ = 0;
};
