// The note editor screen: a new note or a change of an existing one, its set, its photos and videos.
//
// Opening it (the openers: home, a set's detail screen, the review screen):
//
//   auto editor = AddMemoVC::create();            // a new note
//   editor->setCurrentMemoSet(set);               // optional: the set that receives it
//   // or, to change a note:
//   editor->setIsRevise(true);
//   editor->setReviseMemo(memo);                  // the note as the opener holds it
//   editor->setCurrentMemoSet(set);               // its set (when none is given: see below)
//   AddMemoVC::presentFrom(opener, editor);       // in a navigation controller of its own, not animated
//
// The screen is the editor controller's own delegate. It closes itself (dismissal without animation)
// by either bar button: "back2" leaves without saving, "gou2" saves. Saving writes the note into the
// main context, saves, and posts "NeedUpload_Notification"; the upload pass takes it from there.
//
// The set: the given one, else (for a change) the note's own live set, else the last of the user's
// live sets. A save without any set is refused with the toast "请选择知识集" and the set pop-up opens,
// because a note without a set could never be uploaded.
//
// Photos (camera through the cropper, or the photo library) are scaled to the screen's width less 20
// points, uploaded at once under a new NoteImageKey (an UploadImage record says whether the upload
// succeeded, and the upload pass retries it), stored in the image store, and shown in the page from
// their stored file. A saved note refers to them by the image base URL + key, never by a file URL.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "editor/kn_editor_view_controller.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image.h"
#include "platform/net/upload_client.h"
#include "platform/services/asset_library.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/button.h"
#include "platform/ui/image_cropper.h"
#include "sets/set_choice.h"

class PVImageCache;

class AddMemoVC : public KNEditorViewController,
                  public SetChoiceDelegate,
                  public ui::ImageCropperDelegate,
                  public ui::ActionSheetDelegate {
 public:
  // The tags of the media sheets.
  static constexpr int kImageSheetTag = 200;
  static constexpr int kVideoUploadingSheetTag = 202;
  static constexpr int kVideoStoppedSheetTag = 203;
  // A video "uploads" in this many ticks of kVideoTick.
  static constexpr int kVideoProgressUnits = 100;
  static constexpr foundation::Duration kVideoTick = std::chrono::milliseconds(100);

  // The progress object of a video being added.
  struct VideoProgress {
    int64_t totalUnitCount = kVideoProgressUnits;
    int64_t completedUnitCount = 0;
    bool cancelled = false;
    std::string videoID;
    std::string url;     // the exported video's path (empty for a retried one without it)
    std::string poster;  // the poster's path
    double fractionCompleted() const { return double(completedUnitCount) / double(totalUnitCount); }
  };

  struct FilmnestLinks {
    std::string source;
    std::string poster;
  };

  static std::shared_ptr<AddMemoVC> create();
  AddMemoVC();
  ~AddMemoVC() override;

  // Presents `editor` as the root of a new navigation controller over `opener`, not animated.
  // REQUIRES: `opener` is on a window.
  static void presentFrom(ui::ViewController& opener, const std::shared_ptr<AddMemoVC>& editor);

  // ---- Set by the opener before the screen is shown ----
  void setIsRevise(bool isRevise) { isRevise_ = isRevise; }
  void setReviseMemo(std::shared_ptr<Memo> memo) { reviseMemo_ = std::move(memo); }
  void setCurrentMemoSet(std::shared_ptr<MemoSet> set) { currentMemoSet_ = std::move(set); }
  // Where photos go: by default the shared image store and the configured upload endpoint.
  void setImageStore(PVImageCache& images) { images_ = &images; }
  void setUploadClient(net::UploadClient uploader) { uploader_ = std::move(uploader); }

  bool isRevise() const { return isRevise_; }
  const std::shared_ptr<Memo>& reviseMemo() const { return reviseMemo_; }
  const std::shared_ptr<MemoSet>& currentMemoSet() const { return currentMemoSet_; }
  const std::string& user_id() const { return user_id_; }
  const std::map<std::string, std::shared_ptr<VideoProgress>>& mediaAdded() const { return mediaAdded_; }
  const std::string& selectedMediaID() const { return selectedMediaID_; }
  const std::map<std::string, FilmnestLinks>& filmnestCache() const { return filmnestCache_; }
  const std::shared_ptr<ui::Button>& leftBarButton() const { return leftButton_; }
  const std::shared_ptr<ui::Button>& rightBarButton() const { return rightButton_; }
  // The media sheet while it is shown.
  const std::shared_ptr<ui::ActionSheet>& mediaSheet() const { return mediaSheet_; }

  // ---- Actions ----
  // The set pop-up (or the set editor opened from it) chose `set`: it receives the note.
  void changetitleAction(const std::shared_ptr<MemoSet>& set) override;
  // Opens the set-choice pop-up (PopView) with this screen as its parent.
  void headViewClick();
  void leftBarAction();
  void rightBarAction();
  // A new note image key.
  static std::string getImageFileName();

  // ---- Media (the toolbar's buttons and the pickers' answers) ----
  void editorDidPressPicker();
  void editorDidPressMedia();
  // The photo steps for `image` (a library photo, or the cropper's result).
  void addImageToContent(const graphics::ImagePtr& image);
  // The video steps for a picked video asset.
  void addVideoAssetToContent(const services::Asset& asset);

  // ---- Cropper and sheets ----
  void imageCropper_didFinished(ui::ImageCropperController& cropper, graphics::ImagePtr image) override;
  void imageCropperDidCancel(ui::ImageCropperController& cropper) override;
  void actionSheet_clickedButtonAtIndex(ui::ActionSheet& sheet, int index) override;

 protected:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

 private:
  std::shared_ptr<AddMemoVC> self();
  KNEditorViewControllerDelegate makeDelegate();
  void chooseDefaultSet();
  void showHeadLabel();
  void fillNoteToChange();
  bool checkParams() const;
  void saveNewNote(const std::string& title, const std::string& content);
  void saveChangedNote(const std::string& title, const std::string& content);
  void close();
  void cameraPicked(const std::filesystem::path& file);
  void libraryPicked(const std::filesystem::path& file);
  void imageTapped(const std::optional<std::string>& imageId);
  void videoTapped(const std::optional<std::string>& videoId);
  void showMediaSheet(int tag, std::optional<std::string> destructive, std::vector<std::string> others);
  void startVideoProgress(const std::shared_ptr<VideoProgress>& progress);
  void videoTick(const std::shared_ptr<VideoProgress>& progress);
  PVImageCache& images();

  bool isRevise_ = false;
  std::shared_ptr<Memo> reviseMemo_;
  std::shared_ptr<MemoSet> currentMemoSet_;
  std::string user_id_;
  std::map<std::string, std::shared_ptr<VideoProgress>> mediaAdded_;
  std::map<std::string, foundation::TimerHandle> videoTimers_;
  std::string selectedMediaID_;
  std::map<std::string, FilmnestLinks> filmnestCache_;
  std::shared_ptr<ui::Button> leftButton_;
  std::shared_ptr<ui::Button> rightButton_;
  std::shared_ptr<ui::ActionSheet> mediaSheet_;
  PVImageCache* images_ = nullptr;
  std::optional<net::UploadClient> uploader_;
};
