#include "notedisplay/note_display.h"

#include <atomic>
#include <functional>

#include "platform/foundation/dispatch.h"
#include "platform/html/css.h"
#include "platform/ui/window.h"

namespace {

std::atomic<uint64_t> longHashes{0};

// How far below the view's top (insets included) the part of it its window shows begins: 0 when its
// top is shown or it is in no window.
double shownDepth(const html::AttributedTextView& view) {
  if (!view.window()) return 0;
  const double top = view.convertPointTo(graphics::Point{0, 0}, nullptr).y + view.edgeInsets().top;
  return top < 0 ? -top : 0;
}

double shownHeight(const html::AttributedTextView& view) {
  const auto window = view.window();
  return window ? window->bounds().height() : 0;
}

}  // namespace

uint64_t noteHtmlHash(std::string_view htmlText) {
  if (htmlText.size() > RenderedNoteText::kBackgroundBytes) longHashes.fetch_add(1, std::memory_order_relaxed);
  // Eight bytes a step (a byte at a time took some 5-35 ms for a note of 4 MB, a frame or two, when its
  // row came into view); the hashes live only in this process's caches.
  return uint64_t(std::hash<std::string_view>{}(htmlText));
}

uint64_t longNoteHtmlHashes() { return longHashes.load(std::memory_order_relaxed); }

const std::shared_ptr<html::AttributedTextView>& RenderedNoteText::textView() {
  if (!view_) view_ = html::AttributedTextView::create();
  return view_;
}

bool RenderedNoteText::setHtmlString(const std::string& htmlText, const NoteRenderOptions& options) {
  return setHtmlString(htmlText, noteHtmlHash(htmlText), options);
}

bool RenderedNoteText::setHtmlString(const std::string& htmlText, uint64_t hash, const NoteRenderOptions& options) {
  return update(htmlText, nullptr, hash, options);
}

bool RenderedNoteText::setHtmlString(std::string&& htmlText, uint64_t hash, const NoteRenderOptions& options) {
  return update(htmlText, &htmlText, hash, options);
}

bool RenderedNoteText::update(const std::string& htmlText, std::string* owned, uint64_t hash,
                              const NoteRenderOptions& options) {
  if (hash == hash_) return false;
  hash_ = hash;
  if (!background_ || htmlText.size() <= kBackgroundBytes) {
    if (background_) {
      ++background_->generation;
      background_->pending = false;
    }
    textView()->setAttributedString(renderNoteHtml(htmlText, options));
    return true;
  }
  const uint64_t generation = ++background_->generation;
  background_->pending = true;
  textView()->setAttributedString(nullptr);  // not the text this view showed before
  std::weak_ptr<Background> weakBackground = background_;
  std::weak_ptr<html::AttributedTextView> weakView = view_;
  std::string text = owned ? std::move(*owned) : htmlText;
  foundation::dispatch::async(foundation::dispatch::Priority::High, [htmlText = std::move(text), options, generation, weakBackground, weakView] {
    auto text = renderNoteHtml(htmlText, options);
    foundation::dispatch::asyncMain([text = std::move(text), generation, weakBackground, weakView]() mutable {
      deliver(std::move(text), nullptr, generation, weakBackground, weakView);
    });
  });
  return true;
}

void RenderedNoteText::deliver(std::shared_ptr<const html::AttributedString> text, std::unique_ptr<html::Layout> laidOut,
                               uint64_t generation, const std::weak_ptr<Background>& weakBackground,
                               const std::weak_ptr<html::AttributedTextView>& weakView) {
  auto background = weakBackground.lock();
  auto view = weakView.lock();
  if (!background || !view || background->generation != generation) {
    // Freeing a long text takes longer than a frame too.
    std::shared_ptr<html::Layout> layout(std::move(laidOut));
    foundation::dispatch::async(foundation::dispatch::Priority::Background,
                                [text = std::move(text), layout = std::move(layout)]() mutable {
                                  layout.reset();
                                  text.reset();
                                });
    return;
  }
  // A view scrolled far into the text (a list scrolled on while the note was parsed) would lay it out
  // on the main thread as far as it is shown, in the frame that first draws it: that part is laid out
  // on a background queue first, and the view shows no text meanwhile. The list may have scrolled on
  // while it was: the layout goes on there until it reaches to near the part shown.
  const double shownTop = shownDepth(*view);
  const double until = shownTop + shownHeight(*view);
  const double width = view->layoutWidth();
  const bool usable = laidOut && laidOut->width() == width;
  const double reached = usable ? laidOut->laidOutHeight() : 0;
  constexpr double kNear = html::AttributedTextView::kFirstPartHeight;
  if (shownTop > kNear && until > reached + kNear && !(usable && laidOut->complete())) {
    // Held in a shared box: the tasks are copyable functions.
    auto layout = std::make_shared<std::unique_ptr<html::Layout>>(std::move(laidOut));
    foundation::dispatch::async(foundation::dispatch::Priority::High, [text = std::move(text), layout, width, until,
                                                                       generation, weakBackground, weakView]() mutable {
      if (!*layout || (*layout)->width() != width) {
        *layout = std::make_unique<html::Layout>(text, width, html::Layout::Extent::Incremental);
      }
      (*layout)->layOutTo(until);
      foundation::dispatch::asyncMain([text = std::move(text), layout, generation, weakBackground, weakView]() mutable {
        deliver(std::move(text), std::move(*layout), generation, weakBackground, weakView);
      });
    });
    return;
  }
  background->pending = false;
  view->setAttributedString(std::move(text), std::move(laidOut));
  if (background->rendered) background->rendered();
}

bool RenderedNoteText::dropRendering() {
  if (!rendering()) return false;
  ++background_->generation;
  background_->pending = false;
  hash_ = 0;
  return true;
}

void RenderedNoteText::renderLongTextsInBackground(std::function<void()> rendered) {
  if (!background_) background_ = std::make_shared<Background>();
  background_->rendered = std::move(rendered);
}

NoteDisplay::NoteDisplay(std::weak_ptr<ui::ViewController> screen, bool) : screen_(std::move(screen)) {}

std::shared_ptr<NoteDisplay> NoteDisplay::create(std::weak_ptr<ui::ViewController> screen, bool opensImageViewer) {
  std::shared_ptr<NoteDisplay> display(new NoteDisplay(std::move(screen), opensImageViewer));
  display->build(opensImageViewer);
  return display;
}

void NoteDisplay::build(bool opensImageViewer) {
  // The delegates hold the display weakly: the screen owns the display, the views hold the delegates.
  std::weak_ptr<NoteDisplay> weak = weak_from_this();
  textViewDelegate_ = std::make_shared<html::AttributedTextViewDelegate>();
  textViewDelegate_->viewForLink = [weak](html::AttributedTextView& view, const html::Link& link, size_t run,
                                          const graphics::Rect& frame) -> ui::ViewPtr {
    auto self = weak.lock();
    if (!self) return nullptr;
    auto button = self->linkButton(frame, link);
    if (const html::Layout* layout = view.layout()) button->showLinkRun(*layout, run);
    return button;
  };
  textViewDelegate_->viewForAttachment = [weak](html::AttributedTextView& view, const html::Attachment& attachment,
                                                const graphics::Rect& frame) -> ui::ViewPtr {
    auto self = weak.lock();
    return self && view.attributedString() ? self->attachmentView(attachment, *view.attributedString(), frame)
                                           : nullptr;
  };
  textViewDelegate_->shouldDrawBackgroundForTextBlock = [](html::AttributedTextView&, graphics::Canvas& canvas,
                                                           const html::TextBlock& block, const graphics::Rect& frame) {
    const graphics::Rect outline(frame.x() + 1, frame.y() + 1, frame.width() - 2, frame.height() - 2);
    canvas.fillRoundedRect(outline, kBlockCornerRadius, block.backgroundColor);
    canvas.strokeRoundedRect(outline, kBlockCornerRadius, 1, graphics::Color{0, 0, 0, 1});
    return false;
  };

  imageViewDelegate_ = std::make_shared<LVImageViewDelegate>();
  // A loaded image's real size changes nothing in the layout.
  imageViewDelegate_->lazyImageView_didChangeImageSize = [](LVImageView&, graphics::Size) {};
  if (opensImageViewer) {
    imageViewDelegate_->tapLazyImageView = [weak](LVImageView& tapped) {
      if (auto self = weak.lock()) self->openViewer(tapped);
    };
  }
}

std::shared_ptr<html::LinkButton> NoteDisplay::linkButton(const graphics::Rect& frame, const html::Link& link) {
  auto button = html::LinkButton::create(frame);
  button->setUrl(link.url);
  button->setGuid(link.identifier);
  button->setMinimumHitSize(graphics::Size{kLinkMinimumHitSide, kLinkMinimumHitSide});
  std::weak_ptr<NoteDisplay> weak = weak_from_this();
  button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
    auto self = weak.lock();
    if (self && self->linkTapped) self->linkTapped(static_cast<html::LinkButton&>(sender));
  });
  button->addLongPressAction([weak](html::LinkButton& pressed) {
    auto self = weak.lock();
    if (self && self->linkLongPressed) self->linkLongPressed(pressed);
  });
  return button;
}

ui::ViewPtr NoteDisplay::attachmentView(const html::Attachment& attachment, const html::AttributedString& text,
                                        const graphics::Rect& frame) {
  switch (attachment.kind) {
    case html::AttachmentKind::Image: {
      auto imageView = LVImageView::initWithFrame(frame);
      imageView->setUserInteractionEnabled(true);
      imageView->setDelegate(imageViewDelegate_);
      imageView->setImageCache(cache_);
      if (attachment.image) imageView->setImage(attachment.image);
      imageView->setUrl(attachment.contentUrl);
      if (attachment.link >= 0 && size_t(attachment.link) < text.links.size()) {
        imageView->addSubview(linkButton(imageView->bounds(), text.links[size_t(attachment.link)]));
      }
      return imageView;
    }
    case html::AttachmentKind::Iframe:
      return html::WebVideoView::create(frame, attachment);
    case html::AttachmentKind::Object: {
      auto object = std::make_shared<NoteObjectView>(frame);
      const std::string* colour = attachment.attribute("somecolorparameter");
      if (colour) {
        if (auto parsed = html::parseColor(*colour)) object->setBackgroundColor(*parsed);
      }
      object->layer().borderWidth = 1;
      object->layer().borderColor = graphics::Color::black();
      object->setAccessibilityLabel(colour ? *colour : std::string());
      object->setIsAccessibilityElement(true);
      return object;
    }
  }
  return nullptr;
}

void NoteDisplay::openViewer(LVImageView& tapped) {
  auto screen = screen_.lock();
  if (!screen || !tapped.image()) return;
  // The viewer zooms out of the tapped image view and back into it.
  auto viewer = std::make_shared<ui::ImageViewerController>(tapped.image(), tapped.weak_from_this());
  viewer_ = viewer;
  viewer->show(*screen, true);
}
