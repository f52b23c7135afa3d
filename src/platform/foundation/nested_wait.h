// Waits of the main thread that iterate the GLib main context, and the walks they must stay out of.
//
// A nested wait iterates the default main context before it returns: a synchronous script evaluation
// waiting for the page's answer, a read of the desktop clipboard waiting for its owner. Its caller may
// hold references into the view tree, a controller stack or a walk over either, so while a wait is open
// nothing of ours that could change them runs: the main run loop dispatches none of its tasks and
// timers (they keep their order and run after the outermost wait ended), the window holds input and
// layout until then (it asks NestedWait::isOpen()), and GLib signals that reach the application (a
// second launch's arguments, a chooser's answer) are posted to the run loop. GTK's and WebKit's own
// sources go on: that is what the wait waits for. Drawing may happen meanwhile; it only reads the tree.
//
// Nothing that draws, lays out or hit-tests may open one: such walks hold a TreeWalk, and a wait opened
// inside one is a fault (it aborts in checked builds, naming the caller; it is logged otherwise).
//
// Main thread only.
#pragma once

#include <source_location>

namespace foundation {

class NestedWait {
 public:
  explicit NestedWait(std::source_location caller = std::source_location::current());
  ~NestedWait();
  NestedWait(const NestedWait&) = delete;
  NestedWait& operator=(const NestedWait&) = delete;

  // Whether a wait is open now.
  static bool isOpen();
};

// Marks a walk over the view tree (drawing, layout, hit testing) in which no NestedWait may open.
class TreeWalk {
 public:
  explicit TreeWalk(const char* what);
  ~TreeWalk();
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

 private:
  const char* outer_;
};

}  // namespace foundation
