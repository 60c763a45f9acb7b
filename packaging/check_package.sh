#!/usr/bin/env bash
# Checks a Debian package of the show the way a user meets it:
#   packaging/check_package.sh build/morvendel8_<version>_amd64.deb
# lintian reports no error; apt installs it; from a folder holding an
# unrelated data/, as home folders often do, the installed show plays to its
# end headless without a message and the capture tool makes a storyboard;
# the menu entry and the software centres' entry (AppStream) validate without
# warnings; both manual pages render without warnings; apt removes it again
# and nothing of it is left.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 PACKAGE.deb" >&2
  exit 2
fi
deb=$(realpath "$1")
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

fail() {
  echo "check_package: $*" >&2
  exit 1
}

echo "== lintian"
lintian --fail-on error,warning "$deb"

echo "== installing with apt"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb"
dpkg-query -W -f='${Version}\n' morvendel8
# The package's own files, for the check after removal.
mapfile -t files < <(dpkg-query -L morvendel8 | while read -r path; do [ -d "$path" ] || echo "$path"; done)
[ ${#files[@]} -gt 0 ] || fail "the package installed no files"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Someone's own data/, nothing of the show's.
mkdir -p data/photos
echo "not the show's" >data/notes.txt
echo "not the show's" >data/photos/star.jpg

echo "== the installed show from a folder with an unrelated data/, headless at ten times speed"
start=$SECONDS
output=$(SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy faketime -f '+0 x10' morvendel8 --window 2>&1) ||
  fail "morvendel8 ended with status $?: $output"
[ -z "$output" ] || fail "morvendel8 said: $output"
# 105 show seconds at ten times speed: a run that ended early did not play.
[ $((SECONDS - start)) -ge 9 ] || fail "morvendel8 ended after $((SECONDS - start)) s, before the show's end"
echo "played to its end in $((SECONDS - start)) s, status 0, no messages"

echo "== the installed capture tool from the same folder"
morvendel8-capture --storyboard=board.png
file board.png | grep -q 'PNG image data' || fail "no storyboard in the working directory"

echo "== the menu entry"
output=$(desktop-file-validate /usr/share/applications/org.example.morvendel8.desktop 2>&1) ||
  fail "desktop-file-validate: $output"
[ -z "$output" ] || fail "desktop-file-validate: $output"

echo "== the software centres' entry"
# appstreamcli ends with status 3 on warnings as on errors; either fails here.
validated() {  # appstreamcli command...
  local output
  output=$("$@" 2>&1) || fail "$*: $output"
  if grep -qE '^ *[WE]: ' <<<"$output"; then fail "$*: $output"; fi
  echo "$output"
}
validated appstreamcli validate --no-net /usr/share/metainfo/org.example.morvendel8.metainfo.xml
# The package's files as one tree: the menu entry it launches is there too.
mkdir "$work/tree"
dpkg-deb -x "$deb" "$work/tree"
validated appstreamcli validate-tree --no-net "$work/tree"
file /usr/share/morvendel8/screenshots/morvendel8-1.png | grep -q 'PNG image data' ||
  fail "no screenshot installed"

echo "== the manual pages"
for page in morvendel8.6 morvendel8-capture.1; do
  path=$(man -w "${page%.*}")
  warnings=$(MANWIDTH=80 man --warnings -l "$path" 2>&1 >/dev/null) || fail "man $page failed: $warnings"
  [ -z "$warnings" ] || fail "man $page: $warnings"
  echo "$path renders cleanly"
done

echo "== removing with apt"
cd /
$sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y morvendel8
if dpkg-query -W -f='${Status}\n' morvendel8 2>/dev/null | grep -qx 'install ok installed'; then
  fail "morvendel8 is still installed"
fi
for path in "${files[@]}" /usr/share/morvendel8 /usr/share/doc/morvendel8; do
  [ ! -e "$path" ] || fail "$path is left after removal"
done
echo "check_package: $(basename "$deb") checked: installed, ran, removed without a trace"
