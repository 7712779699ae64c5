#!/usr/bin/env bash
# The Debian package as a school's administrator and a teacher meet it:
#   package-test.sh <build folder> <orvane-classroom program>
# builds the package from the build's programs, checks it with lintian, appstreamcli and
# desktop-file-validate, installs it with apt-get, edits /etc/tavelon-orvane/product.ini for the
# simulated classroom and reinstalls (the edit must survive), then a test account made for the run
# starts the menu entry's command: the updater must start the pad remote at once without touching
# anything outside the account's home, the pad remote must log in and keep its settings in the
# account's folders. Purge must remove every file of the package. Exit 77 (skipped) where the
# machine cannot install packages: not root, no apt-get, or the package is already installed.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=$(cd "$1" && pwd)
CLASSROOM=$2
PACKAGE=tavelon-orvane

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }
step() { echo "== [${SECONDS}s] $*"; }

[ "$(id -u)" -eq 0 ] || skip "installing the package needs root (run the test command as root)"
for tool in apt-get dpkg useradd userdel runuser lintian appstreamcli desktop-file-validate xdotool xdpyinfo; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not available on this machine"
done
[ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1 || skip "no X display for the pad remote"
if dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q 'installed'; then
  skip "$PACKAGE is already installed here; the test leaves an administrator's install alone"
fi

work=$(mktemp -d /tmp/orvane-package-test.XXXXXX)
chmod 755 "$work"  # the test account's home lies inside; apt's download user reads the package here
user=orvtest$$
home=$work/home
SIM_PID=""
installed=0
created_user=0

# waits for a condition, polling: wait_for <seconds> <command...>
wait_for() {
  local limit=$1 i
  shift
  for ((i = 0; i < limit * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# PIDs of the test account's processes; with a name, only those running that program (no procps needed).
account_pids() {
  local dir comm
  id -u "$user" >/dev/null 2>&1 || return 0
  for dir in $(find /proc -mindepth 1 -maxdepth 1 -name '[0-9]*' -user "$user" 2>/dev/null); do
    comm=""
    [ -z "${1:-}" ] || read -r comm 2>/dev/null <"$dir/comm" || true
    [ -z "${1:-}" ] || [ "$comm" = "$1" ] || continue
    echo "${dir#/proc/}"
  done
}

cleanup() {
  set +e
  if [ $created_user = 1 ]; then
    # Every process of the test account is one this test started (the updater, the pad remote).
    for pid in $(account_pids); do kill -9 "$pid" 2>/dev/null; done
  fi
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  if [ $installed = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$PACKAGE" >/dev/null 2>&1
  fi
  [ $created_user = 1 ] && userdel "$user" 2>/dev/null
  rm -rf -- "$work"
}
trap cleanup EXIT

step "Building the package"
deb=$("$ROOT/packaging/build-deb.sh" "$BUILD" "$work" | tail -n 1)
[ -f "$deb" ] || fail "no package was written"
chmod 644 "$deb"
echo "$deb"
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "${PACKAGE}_${version}_$(dpkg --print-architecture).deb" ] || fail "unexpected name $deb"
dpkg-deb -f "$deb" Depends | grep -q 'onboard' || fail "onboard is not a dependency"

step "lintian"
status=0
lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.txt" || true
[ $status -eq 0 ] || fail "lintian reports errors or warnings (above)"

step "appstreamcli and desktop-file-validate"
dpkg-deb -x "$deb" "$work/contents"
appstreamcli validate --no-net "$work"/contents/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli"
out=$(desktop-file-validate "$work/contents/usr/share/applications/$PACKAGE.desktop" 2>&1) || true
[ -z "$out" ] || fail "desktop-file-validate: $out"
out=$(desktop-file-validate "$ROOT/resources/tavelon-orvane.desktop" 2>&1) || true
[ -z "$out" ] || fail "desktop-file-validate (resources): $out"

step "apt-get install ./$(basename "$deb")"
export DEBIAN_FRONTEND=noninteractive
# Recommends (sound server, portal) are left out: the test machine may have no network.
installed=1
apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
exec_line=$(sed -n 's/^Exec=//p' "/usr/share/applications/$PACKAGE.desktop")
[ "$exec_line" = TavelonUpdaterR ] || fail "the menu entry runs '$exec_line'"
[ -x /usr/bin/TavelonUpdaterR ] && [ -x /usr/bin/TavelonOrvane ] || fail "launchers missing in /usr/bin"

step "The simulated classroom, and its servers in /etc/$PACKAGE/product.ini"
mkdir -p "$work/profile"
"$CLASSROOM" --ports-auto --write-product-ini "$work/profile" --log "$work/classroom.log" >"$work/classroom.out" 2>&1 &
SIM_PID=$!
wait_for 20 grep -q ready "$work/classroom.out" || { cat "$work/classroom.out"; fail "the classroom did not start"; }
cp "$work/profile/product.ini" "/etc/$PACKAGE/product.ini"
edited=$(cat "/etc/$PACKAGE/product.ini")
apt-get install -y -q --reinstall --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "reinstall"; }
[ "$(cat "/etc/$PACKAGE/product.ini")" = "$edited" ] || fail "the reinstall replaced the edited product.ini"

step "A teacher's account starts the menu entry"
useradd --create-home --home-dir "$home" --shell /bin/sh --user-group "$user"
created_user=1
runuser -u "$user" -- env DISPLAY="$DISPLAY" xdpyinfo >/dev/null 2>&1 || skip "the X display refuses other accounts"
mkdir -m 700 "$work/run" && chown "$user:" "$work/run"
touch "$work/before"
sleep 0.01  # the next writes get newer times than the stamp
(
  status=0
  runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin \
    DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: \
    sh -c "cd && exec $exec_line" >"$work/updater.out" 2>&1 || status=$?
  echo $status >"$work/updater.rc"
) &
# The updater ends at once (it would otherwise wait 0.5 s, ask the service and show its window).
wait_for 15 test -s "$work/updater.rc" || fail "the updater is still running"
[ "$(cat "$work/updater.rc")" = 0 ] || fail "the updater failed: $(cat "$work/updater.out")"
pad_running() { [ -n "$(account_pids TavelonOrvane)" ]; }
wait_for 15 pad_running || fail "the updater did not start the pad remote: $(cat "$work/updater.out")"
pad=$(account_pids TavelonOrvane | head -n 1)
[ "$(readlink "/proc/$pad/exe")" = "/usr/lib/$PACKAGE/TavelonOrvane" ] || fail "the pad remote runs from elsewhere"
grep -q '패키지 관리자' "$home/.local/state/TavelonLogin/TavelonUpdaterR.log" ||
  fail "the updater did not log that updates come through the package manager"
! grep -q '"event":"update"' "$work/classroom.log" || fail "the updater asked the update service"

step "The pad remote logs in"
login_window() { xdotool search --onlyvisible --pid "$pad" --name '^Tavelon Orvane$' >/dev/null 2>&1; }
wait_for 30 login_window || fail "no login window"
window=$(xdotool search --onlyvisible --pid "$pad" --name '^Tavelon Orvane$' | head -n 1)
# Keys typed before the dialog takes its focus are lost: type again until the podium PC answers.
logged_in() { grep -q '"text":"\[RC00023\]' "$work/classroom.log"; }
type_id() {
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key ctrl+a type --delay 60 teacher01
  xdotool key Return
  wait_for 10 logged_in
}
for attempt in 1 2 3 4 5 6; do
  type_id && break
  [ "$attempt" -lt 6 ] || fail "the pad remote did not reach the podium PC (classroom log: $work/classroom.log)"
done
config=$home/.config/TavelonLogin
for f in config.ini setting.ini TavelonOrvane.conf; do
  [ -f "$config/$f" ] || fail "$config/$f is missing"
done
grep -q 'teacher01' "$config/TavelonOrvane.conf" || fail "the teacher ID was not kept"
kill "$pad" 2>/dev/null || true

step "Nothing written outside the account's home"
changed=$(dpkg --verify "$PACKAGE" | grep -v " c /etc/$PACKAGE/product.ini\$" || true)
[ -z "$changed" ] || fail "installed files changed: $changed"
new=$(find /usr /etc /opt /var -xdev -newer "$work/before" -user "$user" 2>/dev/null | head)
[ -z "$new" ] || fail "the account wrote outside its home: $new"
new=$(find "/usr/lib/$PACKAGE" "/etc/$PACKAGE" -newer "$work/before" 2>/dev/null | head)
[ -z "$new" ] || fail "the program folder changed: $new"

step "apt-get purge"
mapfile -t files < <(dpkg -L "$PACKAGE")
apt-get purge -y -q "$PACKAGE" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "purge"; }
installed=0
left=()
for f in "${files[@]}"; do
  [ -e "$f" ] && [ ! -d "$f" ] && left+=("$f")
done
for d in "/usr/lib/$PACKAGE" "/etc/$PACKAGE" "/usr/share/doc/$PACKAGE"; do
  [ -e "$d" ] && left+=("$d")
done
[ ${#left[@]} -eq 0 ] || fail "purge left: ${left[*]}"
[ -f "$config/setting.ini" ] || fail "purge removed the account's own settings"
echo "PASSED"
