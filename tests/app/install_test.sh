#!/usr/bin/env bash
# `cmake --install` of the build tree into a fresh prefix: the program, its resources where the
# installed program looks for them, a valid desktop entry that handles the QQ callback scheme, and
# the desktop's handler cache naming it.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -x "$prefix/bin/varnelo" ]] || fail "no program"
[[ -f "$prefix/share/varnelo/resources/editor/editor.html" ]] || fail "no editor page"
[[ -f "$prefix/share/varnelo/resources/images/logoiv.png" ]] || fail "no images"
[[ -f "$prefix/share/pixmaps/org.varnelo.Moulan.png" ]] || fail "no icon"
entry="$prefix/share/applications/org.varnelo.Moulan.desktop"
[[ -f "$entry" ]] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "desktop entry does not validate"
grep -qx 'MimeType=x-scheme-handler/tencent101474621;' "$entry" || fail "callback scheme not registered"
grep -q '^Exec=varnelo %u$' "$entry" || fail "the entry does not pass the URL"
grep -q 'x-scheme-handler/tencent101474621=org.varnelo.Moulan.desktop' "$prefix/share/applications/mimeinfo.cache" ||
  fail "handler cache not rebuilt"
echo "installed and valid"
