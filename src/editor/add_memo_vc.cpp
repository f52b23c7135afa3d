/*
 * Runs the note editor screen, both for a new note and for a change to an existing one.
 * viewDidLoad sets up the bar buttons and a delegate of weakly held callbacks, and picks a set;
 * the page's DOM load then fills in the note being changed. Camera photos pass through the
 * cropper, while library items are split into photos and videos. Photos are scaled, uploaded with
 * a record of the outcome, cached on disk and inserted. Videos are exported and shown with a
 * progress bar driven by a timer, tracked by video id in mediaAdded_, videoTimers_ and
 * filmnestCache_. Saving checks the texts, writes the Memo row and posts the upload notification.
 */
#include "editor/add_memo_vc.h"

#include <openssl/rand.h>

#include <cstdio>
#include <fstream>

#include "common/image_utils.h"
#include "editor/note_image_key.h"
#include "editor/note_image_urls.h"
#include "editor/pv_image_cache.h"
#include "model/upload_image.h"
#include "model/user_manager.h"
#include "plan/course_utils.h"
#include "plan/epoch_sequence.h"
#include "plan/time_uitls.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/request.h"
#include "platform/services/media_picker.h"
#include "platform/services/video_export.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/toast.h"
#include "sets/pop_view.h"

namespace {

using graphics::Rect;

constexpr const char* kNeedUploadNotification = "NeedUpload_Notification";
// Set to true once a new note has been saved, and never cleared here.
constexpr const char* kFirstAddHeadViewKey = "kFirstAdd_HeadView";
// The %@ placeholders are filled in order from the argument list passed to findAll or findFirst.
constexpr const char* kLiveSetsOfUser = "user_id == %@ AND isdelete == %@";
constexpr const char* kLiveNoteOfUser = "user_id == %@ AND native_memo_id == %@ AND isdelete == %@";
constexpr double kToastSeconds = 1.0;
// Photos are inserted this much narrower than the screen.
constexpr double kPhotoMargin = 20;
// Uploaded photos are encoded at full quality; video posters, written to a temporary file, are
// encoded at 0.7.
constexpr double kUploadJpegQuality = 1.0;
constexpr double kPosterJpegQuality = 0.7;

// A new random (version 4) UUID text in upper case, as the phone writes them.
std::string newUUIDString() {
  unsigned char bytes[16];
  // If the random source fails, the function throws instead of returning a predictable id.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  // Setting the high nibble of byte 6 to 4 marks version 4, and setting the top two bits of byte 8
  // to 10 marks the standard variant; the other 122 bits stay random.
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  // 16 bytes at two upper-case hex digits each, plus four dashes, make 36 characters, and one more
  // holds the terminating zero.
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

// Writes `bytes` whole or not at all: a temporary file beside `file`, renamed over it.
bool writeFileAtomically(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  // Keeping the temporary file in the target's folder keeps the rename on one file system, so the
  // target is replaced in one step.
  const std::filesystem::path temporary = file.string() + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // flush() returns the stream, and its false state also covers a failed open or write, because
    // a stream that has failed stays failed.
    if (!out.flush()) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
}

// The text trimmed of spaces and tabs at both ends.
std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // For "  ab \t", first is 2 and the last non-blank index is 3, so the length is 3-2+1=2 and the
  // result is "ab". Text made only of spaces and tabs becomes empty.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whole seconds since the epoch from the current clock, used for last_edit_time.
int64_t nowSeconds() { return foundation::epochSeconds(foundation::Clock::current().now()); }

}  // namespace

std::shared_ptr<AddMemoVC> AddMemoVC::create() { return std::make_shared<AddMemoVC>(); }

// The user id is read once, when the screen is created. With nobody logged in it is empty, and
// every query and every new row uses that empty value.
AddMemoVC::AddMemoVC() : user_id_(UserManager::sharedInstance().getUser_id().value_or("")) {
  // The head strip sits at the top of the screen's view, so the view starts below the navigation bar.
  setExtendsUnderTopBar(false);
}

AddMemoVC::~AddMemoVC() = default;

// Wraps the editor in its own navigation controller, which gives it a bar for the back and tick
// buttons and a stack onto which the cropper is pushed.
void AddMemoVC::presentFrom(ui::ViewController& opener, const std::shared_ptr<AddMemoVC>& editor) {
  opener.present(ui::NavigationController::create(editor), false);
}

// Needs the screen to be owned by a shared_ptr, as create() does. On a screen made any other way,
// shared_from_this throws bad_weak_ptr.
std::shared_ptr<AddMemoVC> AddMemoVC::self() { return std::static_pointer_cast<AddMemoVC>(shared_from_this()); }

// An injected cache, when one is set, replaces the shared cache both for storing photos and as the
// folder handed to the URL rewrite on save.
PVImageCache& AddMemoVC::images() { return images_ ? *images_ : PVImageCache::sharedImageCache(); }

// Each photo gets a fresh key, which serves as the page's image id, the upload key and the disk
// cache key.
std::string AddMemoVC::getImageFileName() { return NoteImageKey::make(); }

// --- Opening --------------------------------------------------------------------------------------------

void AddMemoVC::viewDidLoad() {
  KNEditorViewController::viewDidLoad();
  view()->setBackgroundColor(graphics::Color::white());
  // The delegate is built here rather than in the constructor because it needs self(), which works
  // only once a shared_ptr owns the screen.
  setDelegate(makeDelegate());

  leftButton_ = ui::Button::create(Rect(0, 0, 22, 22));
  leftButton_->setBackgroundImage(graphics::bundleImage("back2"), ui::ControlStates::Normal);
  leftButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { leftBarAction(); });
  setLeftBarView(leftButton_);
  rightButton_ = ui::Button::create(Rect(0, 0, 22, 22));
  rightButton_->setImage(graphics::bundleImage("gou2"));
  rightButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { rightBarAction(); });
  setRightBarView(rightButton_);

  // The title says editing only when isRevise_ is set and a note to change is present, so both
  // must be set before the view loads.
  setTitle(isRevise_ && reviseMemo_ ? "编辑便签" : "新增便签");
  mediaAdded_.clear();
  filmnestCache_.clear();
  // A set assigned before the view loads is kept.
  if (!currentMemoSet_) chooseDefaultSet();
  showHeadLabel();
}

void AddMemoVC::viewWillAppear(bool animated) {
  KNEditorViewController::viewWillAppear(animated);
  // Makes the bar visible on every appearance, whatever an earlier screen on the stack set.
  if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
}

void AddMemoVC::chooseDefaultSet() {
  store::Context& context = store::mainContext();
  // A changed note stays in its own set unless the user picks another.
  if (isRevise_ && reviseMemo_ && reviseMemo_->native_set_id.get()) {
    currentMemoSet_ = context.findFirst<MemoSet>("user_id == %@ AND native_set_id == %@ AND isdelete == %@",
                                                 {user_id_, reviseMemo_->native_set_id, false});
    if (currentMemoSet_) return;
  }
  auto sets = context.findAll<MemoSet>(kLiveSetsOfUser, {user_id_, false});
  // Takes the last live set of the user, in the order findAll returns them. With no sets,
  // currentMemoSet_ stays null and saving asks for a set.
  if (!sets.empty()) currentMemoSet_ = sets.back();
}

void AddMemoVC::showHeadLabel() {
  // Without a set, the head label keeps whatever text it already had.
  if (currentMemoSet_) editorView()->headLabel()->setText(currentMemoSet_->set_name.get().value_or(""));
}

KNEditorViewControllerDelegate AddMemoVC::makeDelegate() {
  // Every callback holds the screen weakly, so the delegate kept by the base class does not keep
  // the screen alive, and a callback that arrives after the screen is gone does nothing.
  std::weak_ptr<AddMemoVC> weak = self();
  using Text = std::optional<std::string>;
  using Base = KNEditorViewController;
  // Makes a callback that only writes its fixed line to the debug log.
  const auto debugLine = [](const char* line) { return [line](Base&) { foundation::debugLog(line); }; };
  KNEditorViewControllerDelegate d;
  d.editorDidBeginEditing = debugLine("editorDidBeginEditing");
  d.editorDidEndEditing = debugLine("editorDidEndEditing");
  d.editorTitleDidChange = debugLine("editorTitleDidChange");
  d.editorTextDidChange = debugLine("editorTextDidChange");
  d.editorViewController_fieldCreated = [](Base&, const KNEditorFieldPtr& field) {
    foundation::debugLog("editorViewController:fieldCreated: " + (field ? field->nodeId() : std::string("none")));
  };
  // Filling waits for the DOM to load because the page has no title and body fields before then.
  d.editorDidFinishLoadingDOM = [weak](Base&) {
    if (auto self = weak.lock()) self->fillNoteToChange();
  };
  d.editorDidPressMedia = [weak](Base&) {
    if (auto self = weak.lock()) self->editorDidPressMedia();
  };
  d.editorDidPressPicker = [weak](Base&) {
    if (auto self = weak.lock()) self->editorDidPressPicker();
  };
  // Only the image id is used; the url and the meta are ignored.
  d.editorViewController_imageTapped_url_imageMeta = [weak](Base&, const Text& id, const Text&, const KNImageMeta&) {
    if (auto self = weak.lock()) self->imageTapped(id);
  };
  d.editorViewController_videoTapped_url = [weak](Base&, const Text& id, const Text&) {
    if (auto self = weak.lock()) self->videoTapped(id);
  };
  // A replaced id leaves mediaAdded_, so a later tap on that id finds no progress entry and shows
  // the uploading sheet.
  const auto dropFromMediaAdded = [weak](Base&, const Text& id) {
    if (auto self = weak.lock(); self && id) self->mediaAdded_.erase(*id);
  };
  d.editorViewController_imageReplaced = dropFromMediaAdded;
  d.editorViewController_videoReplaced = dropFromMediaAdded;
  d.editorViewController_filmnestInfoRequest = [weak](Base&, const Text& id) {
    auto self = weak.lock();
    if (!self || !id) return;
    const auto cached = self->filmnestCache_.find(*id);
    // Only a video whose ticks have finished has a cached source, so an unknown id or an empty
    // source leaves the page's request unanswered.
    if (cached == self->filmnestCache_.end() || cached->second.source.empty()) return;
    self->editorView()->setFilmnest_source_poster(*id, cached->second.source, cached->second.poster);
  };
  d.editorViewController_mediaRemoved = [weak](Base&, const Text& id) {
    auto self = weak.lock();
    if (!self || !id) return;
    // Removal only marks the progress as cancelled; the entry and its timer stay, and videoTapped
    // shows the stopped-video sheet for a cancelled entry.
    if (const auto added = self->mediaAdded_.find(*id); added != self->mediaAdded_.end()) added->second->cancelled = true;
  };
  d.headViewClick = [weak] {
    if (auto self = weak.lock()) self->headViewClick();
  };
  return d;
}

void AddMemoVC::fillNoteToChange() {
  // Only in change mode with a note; a new note starts from the page's empty fields.
  if (!isRevise_ || !reviseMemo_) return;
  if (const auto& title = reviseMemo_->title.get()) setTitleText(*title);
  if (const auto& content = reviseMemo_->content.get()) setBodyText(*content);
}

// --- The set ------------------------------------------------------------------------------------------

void AddMemoVC::headViewClick() {
  // Ends editing in the page before the set popup covers it.
  editorView()->blur();
  std::shared_ptr<PopView> popup = PopView::defaultPopupView();
  popup->setParentVC(self());
  presentPopupView(popup);
}

void AddMemoVC::changetitleAction(const std::shared_ptr<MemoSet>& set) {
  // A null set leaves the current set unchanged.
  if (!set) return;
  currentMemoSet_ = set;
  editorView()->headLabel()->setText(set->set_name.get().value_or(""));
}

// --- Leaving and saving -------------------------------------------------------------------------------

void AddMemoVC::close() { dismiss(false); }

void AddMemoVC::leftBarAction() {
  // Leaving by the back button saves nothing and posts no notification.
  setEditing(false);
  editorView()->blur();
  close();
}

// Title and body must each hold a character other than a space or a tab; newlines count as content
// because only spaces and tabs are trimmed.
bool AddMemoVC::checkParams() const { return !trimmed(titleText()).empty() && !trimmed(bodyText()).empty(); }

void AddMemoVC::rightBarAction() {
  if (!checkParams()) {
    ui::showToast("标题或者答案不能为空！", kToastSeconds);
    return;
  }
  // The set check comes after the text check, so empty text is reported first.
  if (!currentMemoSet_) {
    // A note without a set could never be uploaded: the user picks or creates one first.
    ui::showToast("请选择知识集", kToastSeconds);
    headViewClick();
    return;
  }
  const std::filesystem::path storeFolder = images().diskCachePath();
  const std::string imageBase = net::imageBaseUrl();
  const std::string title = replaceStoredImageURLs(titleText(), storeFolder, imageBase);
  const std::string content = replaceStoredImageURLs(bodyText(), storeFolder, imageBase);
  if (isRevise_ && reviseMemo_) {
    saveChangedNote(title, content);
  } else {
    saveNewNote(title, content);
  }
  // Posted with no object after either kind of save, including when saveChangedNote finds no note
  // and writes nothing.
  foundation::NotificationCenter::defaultCenter().post(kNeedUploadNotification);
  blur();
  close();
}

void AddMemoVC::saveNewNote(const std::string& title, const std::string& content) {
  store::Context& context = store::mainContext();
  // rightBarAction checks currentMemoSet_ before calling, so this dereference always has a set.
  const MemoSet& set = *currentMemoSet_;
  auto memo = context.create<Memo>();
  memo->title = title;
  memo->content = content;
  memo->native_set_id = set.native_set_id.get();
  // The new local id is the key by which kLiveNoteOfUser, and so saveChangedNote, later finds this
  // note.
  memo->native_memo_id = EpochSequence::nextNativeMemoId();
  memo->reviewed_times = 0;
  memo->reviewed_times_in_plan = 0;
  memo->forgotten_times = 0;
  // The note is planned today and first falls due one day later.
  memo->plan_update_time = TimeUitls::getCurrentTime_yyyy_MM_dd();
  memo->due_time = TimeUitls::currentDay_add(1);
  memo->allow_review = "1";
  memo->last_edit_time = nowSeconds();
  memo->create_time = TimeUitls::miao();
  memo->user_id = user_id_;
  // New rows start not uploaded, not deleted and not review-modified.
  memo->is_upload = false;
  memo->isdelete = false;
  memo->reviewmodify = false;
  memo->activity_status_change = false;
  memo->course_id = set.course_id.get();
  memo->course_name = CourseUtils::courseid_to_courename(set.course_id.get().value_or(""));
  context.saveIntoParent();
  foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
  // Marks that a note has been added; synchronize then writes the flag out at once.
  defaults.setBool(kFirstAddHeadViewKey, true);
  defaults.synchronize();
}

void AddMemoVC::saveChangedNote(const std::string& title, const std::string& content) {
  store::Context& context = store::mainContext();
  // Looks the note up again by its local id instead of writing to reviseMemo_, so a note that was
  // deleted, or marked deleted, since the screen opened is not brought back.
  auto memo = context.findFirst<Memo>(kLiveNoteOfUser, {user_id_, reviseMemo_->native_memo_id, false});
  if (!memo) return;  // deleted meanwhile: nothing to change
  const MemoSet& set = *currentMemoSet_;
  memo->title = title;
  memo->content = content;
  // modify marks an edited note. Unlike saveNewNote, this leaves the review counts and due dates
  // as they were.
  memo->modify = true;
  memo->native_set_id = set.native_set_id.get();
  memo->last_edit_time = nowSeconds();
  memo->is_upload = false;
  memo->isdelete = false;
  memo->course_id = set.course_id.get();
  memo->course_name = CourseUtils::courseid_to_courename(set.course_id.get().value_or(""));
  context.saveIntoParent();
}

// --- Photo sources ------------------------------------------------------------------------------------

void AddMemoVC::editorDidPressPicker() {
  std::weak_ptr<AddMemoVC> weak = self();
  // The picker's result arrives later. The callback holds the screen weakly and does nothing when
  // no path comes back.
  services::MediaPicker::shared().present(services::PickerSource::Camera,
                                          [weak](std::optional<std::filesystem::path> picked) {
                                            auto self = weak.lock();
                                            if (self && picked) self->cameraPicked(*picked);
                                          });
}

void AddMemoVC::editorDidPressMedia() {
  std::weak_ptr<AddMemoVC> weak = self();
  services::MediaPicker::shared().present(services::PickerSource::PhotoLibrary,
                                          [weak](std::optional<std::filesystem::path> picked) {
                                            auto self = weak.lock();
                                            if (self && picked) self->libraryPicked(*picked);
                                          });
}

void AddMemoVC::cameraPicked(const std::filesystem::path& file) {
  std::weak_ptr<AddMemoVC> weak = self();
  // A capture that is no photo (a recorded video) reaches the cropper without an image, which then
  // reports a cancel whatever the user taps.
  services::AssetLibrary::shared().originalImage(file, [weak](graphics::ImagePtr image, const std::string& error) {
    auto self = weak.lock();
    if (!self) return;
    if (!image) foundation::debugLog("camera capture without a photo: " + error);
    auto navigation = self->navigationController();
    if (!navigation) return;
    // The cropper holds the screen weakly as its delegate; imageCropper_didFinished and
    // imageCropperDidCancel pop it again.
    navigation->pushViewController(
        std::make_shared<ui::ImageCropperController>(std::move(image), std::weak_ptr<ui::ImageCropperDelegate>(self)),
        false);
  });
}

void AddMemoVC::libraryPicked(const std::filesystem::path& file) {
  std::weak_ptr<AddMemoVC> weak = self();
  services::AssetLibrary::shared().assetForFile(file, [weak](services::AssetLookup lookup) {
    auto self = weak.lock();
    if (!self) return;
    if (!lookup.asset) {
      foundation::debugLog("Failed to insert media: " + lookup.error);
      return;
    }
    // Anything other than a Photo is treated as a video. The photo path uses the asset's
    // full-screen image, not the original file.
    if (lookup.asset->kind == services::AssetKind::Photo) {
      self->addImageToContent(lookup.asset->fullScreenImage);
    } else {
      self->addVideoAssetToContent(*lookup.asset);
    }
  });
}

void AddMemoVC::imageCropper_didFinished(ui::ImageCropperController&, graphics::ImagePtr image) {
  // Pops the cropper before inserting, so the editor is on top when the image arrives.
  if (auto navigation = navigationController()) navigation->popViewController(false);
  addImageToContent(image);
}

void AddMemoVC::imageCropperDidCancel(ui::ImageCropperController&) {
  if (auto navigation = navigationController()) navigation->popViewController(false);
}

// --- Photo steps --------------------------------------------------------------------------------------

void AddMemoVC::addImageToContent(const graphics::ImagePtr& image) {
  // A null image, or a scale that fails, leads to no insertion and no upload.
  if (!image) return;
  const std::string key = getImageFileName();
  graphics::ImagePtr scaled =
      ImageUtils::imageCompressForWidth_targetWidth(image, foundation::mainScreenSize().width - kPhotoMargin);
  if (!scaled) return;

  // The upload and its record go on whether or not the photo shows or the note is saved.
  const std::string token = UserManager::sharedInstance().getqiniu_token().value_or("");
  // An injected uploader replaces the default one. The client is copied into a local, so the
  // upload call does not go through the screen's member.
  const net::UploadClient uploader = uploader_ ? *uploader_ : net::UploadClient();
  // The same key names the upload, the disk file and the page's image, which keeps them linked.
  uploader.put(graphics::encodeJpeg(*scaled, kUploadJpegQuality), key, token, [key](int status) {
    // The record is written through saveInBackground. Any status other than 200 records is_upload
    // as false.
    store::saveInBackground([key, uploaded = status == 200](store::Context& context) {
      auto record = context.create<UploadImage>();
      record->image_name = key;
      record->is_upload = uploaded;
    });
  });

  // The insertion keeps the screen alive until it has run.
  const int width = scaled->width();
  const int height = scaled->height();
  images().storeImage_forKey_toDisk_complectBlock(
      scaled, key, true, [self = self(), key, width, height](const std::filesystem::path& file) {
        // The disk completion is moved onto the main run loop before the page is touched.
        foundation::RunLoop::main().post([self, key, width, height, url = noteImageFileURL(file)] {
          self->editorView()->insertLocalImage_uniqueId_width_height(url, key, width, height);
        });
      });
}

// --- Video steps --------------------------------------------------------------------------------------

void AddMemoVC::addVideoAssetToContent(const services::Asset& asset) {
  // The poster and the exported movie both go to the system temporary folder; the poster gets its
  // own UUID, and the movie is named after the video id.
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::filesystem::path poster = folder / (newUUIDString() + ".jpg");
  // An asset without a still image cannot get a poster, so nothing is inserted.
  if (!asset.fullScreenImage ||
      !writeFileAtomically(poster, graphics::encodeJpeg(*asset.fullScreenImage, kPosterJpegQuality))) {
    foundation::debugLog("Failed to insert media: the video's poster could not be written");
    return;
  }
  const std::string videoID = newUUIDString();
  // The placeholder appears before the export starts, under videoID, which the later ticks and the
  // final replacement also use.
  editorView()->insertInProgressVideoWithID_usingPosterImage(videoID, noteImageFileURL(poster));
  const std::filesystem::path movie = folder / (videoID + ".mov");
  std::weak_ptr<AddMemoVC> weak = self();
  services::VideoExporter::shared().exportPassthrough(
      asset.file, movie, {}, [weak, videoID, poster](const services::ExportOutcome& outcome) {
        if (!outcome.completed) {
          // The in-progress video stays in the page without progress.
          foundation::debugLog("video export failed: " + outcome.error);
          return;
        }
        // A failed export is logged before the weak lock, so the log line is written even after
        // the screen is gone.
        auto self = weak.lock();
        if (!self) return;
        // The progress keeps the paths of the exported file and the poster; its unit counts come
        // from VideoProgress's defaults and decide how many ticks it takes.
        auto progress = std::make_shared<VideoProgress>();
        progress->videoID = videoID;
        progress->url = outcome.file.string();
        progress->poster = poster.string();
        self->startVideoProgress(progress);
      });
}

void AddMemoVC::startVideoProgress(const std::shared_ptr<VideoProgress>& progress) {
  // Registering by id replaces any earlier entry for the same video, as a retry does.
  mediaAdded_[progress->videoID] = progress;
  // The timer keeps the screen alive until its last tick.
  videoTimers_[progress->videoID] = foundation::RunLoop::main().scheduleRepeating(
      kVideoTick, [self = self(), progress] { self->videoTick(progress); });
}

void AddMemoVC::videoTick(const std::shared_ptr<VideoProgress>& progress) {
  // Clamped, so a tick made after completion leaves the count at the total: with a total of 10, 10
  // stays 10.
  progress->completedUnitCount = std::min(progress->completedUnitCount + 1, progress->totalUnitCount);
  const std::string& id = progress->videoID;
  editorView()->setProgress_onVideo(progress->fractionCompleted(), id);
  // Until the last unit, only the progress bar moves.
  if (progress->completedUnitCount < progress->totalUnitCount) return;
  const std::string source = noteImageFileURL(progress->url);
  const std::string poster = noteImageFileURL(progress->poster);
  // On completion the placeholder becomes a video whose source and poster are local file URLs, and
  // the video id also serves as its filmnest id.
  editorView()->replaceLocalVideoWithID_forRemoteVideo_remotePoster_filmnest(id, source, poster, id);
  // Cached so that a later filmnest info request for this id can be answered.
  filmnestCache_[id] = FilmnestLinks{source, poster};
  // A retry cancels the running timer before it starts its own, so the timer under the id is this one's.
  if (auto timer = videoTimers_.find(id); timer != videoTimers_.end()) {
    timer->second->cancel();
    videoTimers_.erase(timer);
  }
}

// --- Media sheets -------------------------------------------------------------------------------------

void AddMemoVC::showMediaSheet(int tag, std::optional<std::string> destructive, std::vector<std::string> others) {
  // Only one sheet is kept in mediaSheet_; showing another one replaces the reference.
  mediaSheet_ = ui::ActionSheet::create(std::nullopt, std::string("Cancel"), std::move(destructive), std::move(others));
  mediaSheet_->setTag(tag);
  // The reply goes to actionSheet_clickedButtonAtIndex, where the tag tells which menu was shown.
  mediaSheet_->setDelegate(std::weak_ptr<ui::ActionSheetDelegate>(self()));
  mediaSheet_->showInView(*view());
}

void AddMemoVC::imageTapped(const std::optional<std::string>& imageId) {
  // Empty ids are ignored for images, but not for videos.
  if (!imageId || imageId->empty()) return;
  // selectedMediaID_ holds the tapped id until the sheet replies; a second tap before then
  // overwrites it.
  selectedMediaID_ = *imageId;
  showMediaSheet(kImageSheetTag, std::string("Stop Upload"), {});
}

void AddMemoVC::videoTapped(const std::optional<std::string>& videoId) {
  if (!videoId) return;
  selectedMediaID_ = *videoId;
  const auto added = mediaAdded_.find(*videoId);
  // A video with no entry, because it is still exporting or was replaced, counts as uploading.
  if (added == mediaAdded_.end() || !added->second->cancelled) {
    showMediaSheet(kVideoUploadingSheetTag, std::string("Stop Upload"), {});
  } else {
    showMediaSheet(kVideoStoppedSheetTag, std::string("Remove Video"), {"Retry Upload"});
  }
}

void AddMemoVC::actionSheet_clickedButtonAtIndex(ui::ActionSheet& sheet, int index) {
  // Tag and indexes are read before mediaSheet_ is released, because releasing it may free the
  // sheet this reference points to.
  const int tag = sheet.tag();
  const bool destructive = index == sheet.destructiveButtonIndex();
  const bool firstOther = index == sheet.firstOtherButtonIndex();
  // Releases the sheet only if it is the one this screen last showed.
  if (mediaSheet_.get() == &sheet) mediaSheet_.reset();
  if (tag == kImageSheetTag && destructive) {
    editorView()->removeImage(selectedMediaID_);
  } else if ((tag == kVideoUploadingSheetTag || tag == kVideoStoppedSheetTag) && destructive) {
    editorView()->removeVideo(selectedMediaID_);
  } else if (tag == kVideoStoppedSheetTag && firstOther) {
    // Retry: the page drops its failed mark, and a new progress object runs over the same files from the start.
    editorView()->unmarkVideoFailedUpload(selectedMediaID_);
    const auto added = mediaAdded_.find(selectedMediaID_);
    // If the entry was dropped by a replace, a retry only clears the failed mark.
    if (added == mediaAdded_.end()) return;
    // The copy keeps videoID, url and poster, while the old object stays with the timer that is
    // cancelled below.
    auto progress = std::make_shared<VideoProgress>(*added->second);
    progress->completedUnitCount = 0;
    progress->cancelled = false;
    // The old timer stops before the new one starts, so only one timer ticks for each id.
    if (auto timer = videoTimers_.find(selectedMediaID_); timer != videoTimers_.end()) {
      timer->second->cancel();
      videoTimers_.erase(timer);
    }
    startVideoProgress(progress);
  }
}
