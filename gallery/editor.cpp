// Pictures of the note editor screen with the real editor page (WebKitGTK, so the gallery needs a display;
// scripts/gallery starts one): a new note with its placeholders, a note with a photo, the keyboard with
// the editor toolbar, the set pop-up and the link dialog. Each picture starts from a fresh store with one
// logged-in user and a few sets, at a fixed local time on a manual clock.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>

#include "editor/add_memo_vc.h"
#include "editor/note_image_urls.h"
#include "gallery.h"
#include "model/memo_set.h"
#include "model/user.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/canvas.h"
#include "platform/store/store.h"
#include "platform/ui/window.h"
#include "platform/web/web_view.h"
#include "seed.h"

namespace gallery {
namespace {

constexpr const char* kUser = "gallery-editor-user";

void seedStore() {
  freshStore(kUser);
  auto& context = store::mainContext();
  // Sets as the application stores them: with their subject's id and name (the set pop-up shows the
  // subject's icon by its name).
  const std::tuple<const char*, const char*, const char*> sets[] = {{"函数与导数", "16", "数学"},
                                                                    {"牛顿力学", "18", "物理"}};
  int id = 1773000001;
  for (const auto& [name, course, subject] : sets) {
    auto set = context.create<MemoSet>();
    set->native_set_id = std::to_string(id++);
    set->set_name = name;
    set->course_id = course;
    set->courese_name = subject;
    set->user_id = kUser;
    set->isupload = true;
  }
  context.saveIntoParent();
}

// A photo-like picture: a sky, a hill and a sun.
graphics::ImagePtr samplePhoto(int width, int height) {
  graphics::Canvas canvas(graphics::Size{double(width), double(height)});
  canvas.fillRect(graphics::Rect(0, 0, width, height), graphics::Color::fromRGBA8(135, 196, 235));
  canvas.fillRect(graphics::Rect(0, height * 0.62, width, height * 0.38), graphics::Color::fromRGBA8(96, 160, 80));
  canvas.fillRoundedRect(graphics::Rect(width * 0.7, height * 0.12, height * 0.24, height * 0.24), height * 0.12,
                         graphics::Color::fromRGBA8(250, 210, 70));
  return canvas.snapshot();
}

struct Phone {
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<AddMemoVC> editor;
};

// The editor presented over a blank screen, its page loaded (at most 30 s).
Phone openEditor(const Context&) {
  seedStore();
  Phone phone;
  phone.window = ui::Window::create(graphics::Size{375, 667});
  auto root = std::make_shared<ui::ViewController>();
  phone.window->setRootViewController(root);
  phone.window->makeKeyAndVisible();
  phone.editor = AddMemoVC::create();
  AddMemoVC::presentFrom(*root, phone.editor);
  foundation::RunLoop::main().runUntil([&] { return phone.editor->didFinishLoadingEditor(); },
                                       std::chrono::seconds(30));
  advance(1);
  return phone;
}

ui::ViewPtr newNote(const Context& context) { return openEditor(context).window; }

ui::ViewPtr noteWithPhoto(const Context& context) {
  Phone phone = openEditor(context);
  const std::filesystem::path file = context.scratch / "photo.png";
  graphics::writePngFile(*samplePhoto(355, 200), file);
  phone.editor->setTitleText("牛顿第一定律的内容是什么？");
  phone.editor->setBodyText(
      "<div>一切物体在没有受到外力作用的时候，总保持<b>静止状态</b>或<b>匀速直线运动状态</b>。</div>");
  phone.editor->editorView()->contentField()->focus();
  phone.editor->editorView()->insertLocalImage_uniqueId_width_height(noteImageFileURL(file), "202603/memo/photo.jpg",
                                                                     355, 200);
  phone.editor->editorView()->blur();
  advance(1);
  return phone.window;
}

// The photo tapped while the keyboard is up: its sheet lies above the keyboard.
ui::ViewPtr photoSheet(const Context& context) {
  Phone phone = openEditor(context);
  const std::filesystem::path file = context.scratch / "photo.png";
  graphics::writePngFile(*samplePhoto(355, 200), file);
  phone.editor->setTitleText("牛顿第一定律的内容是什么？");
  phone.editor->editorView()->contentField()->focus();
  foundation::RunLoop::main().runUntil([&] { return phone.window->keyboard().isShown(); }, std::chrono::seconds(10));
  phone.editor->editorView()->insertLocalImage_uniqueId_width_height(noteImageFileURL(file), "202603/memo/photo.jpg",
                                                                     355, 200);
  advance(1);
  phone.editor->editorView()->webView()->evaluateScript("document.querySelector('img').click();");
  foundation::RunLoop::main().runUntil([&] { return phone.editor->mediaSheet() != nullptr; }, std::chrono::seconds(10));
  advance(1);
  return phone.window;
}

ui::ViewPtr keyboardUp(const Context& context) {
  Phone phone = openEditor(context);
  phone.editor->setTitleText("勾股定理");
  phone.editor->editorView()->contentField()->focus();
  foundation::RunLoop::main().runUntil([&] { return phone.window->keyboard().isShown(); }, std::chrono::seconds(10));
  phone.window->keyboard().insertText("直角三角形两直角边的平方和等于斜边的平方");
  advance(1);
  return phone.window;
}

ui::ViewPtr setPopup(const Context& context) {
  Phone phone = openEditor(context);
  phone.editor->headViewClick();
  advance(1);
  return phone.window;
}

ui::ViewPtr linkDialog(const Context& context) {
  Phone phone = openEditor(context);
  phone.editor->showInsertLinkDialogWithLink_title(std::string("https://zh.wikipedia.org/wiki/勾股定理"),
                                                   std::string("勾股定理"));
  advance(1);
  return phone.window;
}

const Registration kNew("note-editor-new", newNote);
const Registration kPhoto("note-editor-with-photo", noteWithPhoto);
const Registration kKeyboard("note-editor-keyboard", keyboardUp);
const Registration kPhotoSheet("note-editor-photo-sheet", photoSheet);
const Registration kSetPopup("note-editor-set-popup", setPopup);
const Registration kLink("note-editor-link-dialog", linkDialog);

}  // namespace
}  // namespace gallery
