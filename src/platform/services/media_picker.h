// The photo library and camera pickers: the user chooses a photo or a video; the chosen file is the asset,
// looked up afterwards through AssetLibrary.
//
// A picker is shown only when a screen asks (present()); it answers once, on the main run loop, with the
// chosen file or with nothing when the user cancelled or no picker can be shown.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace services {

enum class PickerSource { PhotoLibrary, Camera };

class MediaPicker {
 public:
  using Completion = std::function<void(std::optional<std::filesystem::path> picked)>;

  virtual ~MediaPicker() = default;

  // The picker of the process: the installed one, else a GtkMediaPicker made on first use.
  static MediaPicker& shared();
  static void install(std::shared_ptr<MediaPicker> picker);

  virtual bool isSourceAvailable(PickerSource source) const = 0;
  // Main thread. At most one picker is shown at a time; asking while one is shown answers nothing at once.
  virtual void present(PickerSource source, Completion done) = 0;
};

// A GTK file chooser over the application's window for photos (JPEG, PNG) and videos; the camera is the
// same chooser under the camera's title. Needs a display; without one the answer is nothing.
class GtkMediaPicker final : public MediaPicker {
 public:
  GtkMediaPicker();
  ~GtkMediaPicker() override;

  bool isSourceAvailable(PickerSource source) const override;
  void present(PickerSource source, Completion done) override;

  // The chooser while it is shown (a GtkFileChooserDialog*), else null: lets a test answer it as a user would.
  void* shownDialog() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Records each presentation; the test answers it with a file or a cancel, posted to the main loop.
class ScriptedMediaPicker final : public MediaPicker {
 public:
  bool isSourceAvailable(PickerSource source) const override;
  void present(PickerSource source, Completion done) override;

  void setCameraAvailable(bool available) { cameraAvailable_ = available; }
  const std::vector<PickerSource>& presented() const { return presented_; }
  bool isShowing() const { return !waiting_.empty(); }
  // REQUIRES: isShowing(). Answers the oldest presentation.
  void pick(std::filesystem::path file);
  void cancel();

 private:
  void answer(std::optional<std::filesystem::path> picked);

  bool cameraAvailable_ = true;
  std::vector<PickerSource> presented_;
  std::deque<Completion> waiting_;
};

}  // namespace services
