// The sanitizers' run-time options of every test program of a sanitizer build (VARNELO_SANITIZE), so
// that a test run by hand behaves as in CI. The environment (ASAN_OPTIONS, UBSAN_OPTIONS, TSAN_OPTIONS,
// LSAN_OPTIONS) still overrides any of them.
#include <dlfcn.h>

extern "C" {

// allocator_may_return_null: an allocation beyond what the sanitizer's allocator can give is refused
// (null from a non-throwing allocation) as the system's allocator would refuse it, so the code's own
// answer to a refusal is what gets tested; without it the sanitizer ends the program there.
const char* __asan_default_options() {
  return "halt_on_error=1:detect_leaks=1:allocator_may_return_null=1:check_initialization_order=1";
}

const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

// No suppressions: a suppression matches any frame of a report, so it would hide races in our own
// callbacks run by a library. Instead ignore_noninstrumented_modules: the memory functions (memcpy,
// memcmp...) called from a library that is not instrumented (the HTTP library, SQLite, curl, GLib)
// are not checked, because the sanitizer cannot see that library's own ordering (the inline fast path
// of a function-local static's guard, its atomics); every access made by our code is still checked.
const char* __tsan_default_options() {
  return "halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1";
}

// Fontconfig keeps its configuration and caches until exit and frees them with no one; it never calls
// back into our code, so no allocation of ours can have its frames.
const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// No leak check in a program that opened a GTK display (the window, web view and tour tests): GTK,
// GDK and WebKit keep memory for the life of the process, reached only from their own data that the
// leak checker cannot follow, and they run our callbacks, so a suppression of theirs would also hide
// ours. Every other test program is checked.
int __lsan_is_turned_off() {
  using DisplayGetter = void* (*)();
  auto displayOf = reinterpret_cast<DisplayGetter>(::dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
  return displayOf && displayOf() ? 1 : 0;
}

}  // extern "C"
