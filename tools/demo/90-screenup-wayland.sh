# Screen up from a Wayland session: the pad remote starts again as on a Wayland desktop
# (ORVANE_SCREEN_SOURCE=portal, the session's bus and runtime folder) against a private desktop of
# real daemons (build/bin/orvane-screencast --daemons: dbus-daemon, pipewire, wireplumber, the
# permission store and xdg-desktop-portal with the simulated ScreenCast backend). The first tap
# asks through the portal's "dialog" (1.5 s), the second is restored from the stored token without
# it. Saved: the stream's last picture (build/demo/screenup-wayland-stream.png) beside the podium
# PC's rebuilt one (build/demo/screenup-wayland-podium.png) and a screenshot of the pad.
wl_dir="$DEMO_OUT/wayland"
if ! grep -aq ORVANE_SCREEN_SOURCE "$DEMO_BIN/TavelonOrvane"; then
  say "Wayland screen up: skipped (this build of the pad remote has no portal screen source)"
  return 0
fi

WL_PID=""
demo_wayland_stop() {  # also called by ./orvane's cleanup when the demo fails
  if [ -n "$WL_PID" ]; then kill "$WL_PID" 2>/dev/null || true; wait "$WL_PID" 2>/dev/null || true; fi
  WL_PID=""
}
"$DEMO_BIN/orvane-screencast" --daemons "$wl_dir" --size 1280x720 --fps 15 --damage --dialog-ms 1500 \
  --log "$DEMO_OUT/screencast.log" --picture-png "$wl_dir/stream-last.png" \
  >"$DEMO_OUT/screencast.out" 2>&1 &
WL_PID=$!
for _ in $(seq 600); do
  grep -q -e '^orvane-screencast ready' -e '^orvane-screencast unavailable' "$DEMO_OUT/screencast.out" && break
  kill -0 "$WL_PID" 2>/dev/null || break
  sleep 0.1
done
if grep -q '^orvane-screencast unavailable' "$DEMO_OUT/screencast.out"; then
  say "Wayland screen up: skipped, the private desktop cannot start here: $(head -c 300 "$DEMO_OUT/screencast.out")"
  WL_PID=""
  return 0
fi
grep -q '^orvane-screencast ready' "$DEMO_OUT/screencast.out" ||
  { cat "$DEMO_OUT/screencast.out" >&2; demo_fail "orvane-screencast was not ready within 60 s"; }
say "Private Wayland-style desktop ready (daemon logs: build/demo/wayland/logs/, backend log: build/demo/screencast.log)"

# wl_wait <file> <extended regex> <seconds> <what>: a new line in the file (after $wl_from lines of the
# classroom log; the backend's log is new).
wl_wait() {
  local file=$1 pattern=$2 limit=$3 what=$4 from=1 i
  [ "$file" = "$DEMO_OUT/classroom.log" ] && from=$((wl_from + 1))
  for ((i = 0; i < limit * 10; i++)); do
    tail -n +"$from" "$file" 2>/dev/null | grep -Eq -- "$pattern" && return 0
    kill -0 "$PAD_PID" 2>/dev/null || demo_fail "the pad remote ended while waiting for $what"
    sleep 0.1
  done
  demo_fail "no $what within $limit s (see $file)"
}

# The X11 pad remote ends (one copy runs at a time); the Wayland one starts and logs in.
kill "$PAD_PID" 2>/dev/null || true
wait "$PAD_PID" 2>/dev/null || true
wl_from=$(wc -l <"$DEMO_OUT/classroom.log")
(cd "$DEMO_BIN" && . "$wl_dir/env.sh" && ORVANE_SCREEN_SOURCE=portal exec ./TavelonOrvane) \
  >"$DEMO_OUT/pad-wayland.out" 2>&1 &
PAD_PID=$!
demo_wait_window "Tavelon Orvane" 20
sleep 0.5
xdotool type --delay 60 "teacher01"
xdotool key Return
wl_wait "$DEMO_OUT/classroom.log" '"text":"\[RC00023\]' 30 "connection to the podium PC (Wayland session)"
demo_wait_window "Tavelon Orvane" 10
sleep 1
wl_main=$(xdotool search --onlyvisible --name '^Tavelon Orvane$' | head -n 1)
[ -n "$wl_main" ] || demo_fail "no main window on the Wayland session"
eval "$(xdotool getwindowgeometry --shell "$wl_main")"  # X, Y of the main window
wl_tap() { xdotool mousemove $((X + 47)) $((Y + 158)) click 1; }  # button 1004 (screen up)

# The X11 scene's podium picture stays; this scene's goes to its own file.
[ -f "$DEMO_OUT/screenup-podium.png" ] && mv "$DEMO_OUT/screenup-podium.png" "$DEMO_OUT/screenup-x11-podium.tmp"

wl_tap
wl_wait "$DEMO_OUT/screencast.log" '"event":"start".*"dialog":true' 15 "the portal's dialog"
wl_wait "$DEMO_OUT/screencast.log" '"event":"answer".*"response":0' 15 "the portal's answer"
wl_wait "$DEMO_OUT/classroom.log" '"text":"\[RC00009\]start' 15 "screen-up start (Wayland)"
wl_wait "$DEMO_OUT/classroom.log" '"event":"screen-up frame"' 15 "the first screen-up frame (Wayland)"
sleep 2  # the square moves across the stream
demo_shot 90-screenup-wayland-pad
wl_tap
wl_wait "$DEMO_OUT/classroom.log" 'screen up stops after' 10 "screen-up stop (Wayland)"
wl_frames=$(tail -n +$((wl_from + 1)) "$DEMO_OUT/classroom.log" | grep -c '"event":"screen-up frame"' || true)
wl_wait "$DEMO_OUT/screencast.log" '"event":"picture"' 10 "the stream's picture"
cp "$wl_dir/stream-last.png" "$DEMO_OUT/screenup-wayland-stream.png"
sleep 1  # the podium PC writes its picture on stop
[ -f "$DEMO_OUT/screenup-podium.png" ] || demo_fail "the podium PC saved no Wayland screen-up picture"
mv "$DEMO_OUT/screenup-podium.png" "$DEMO_OUT/screenup-wayland-podium.png"

# Second tap: the stored token restores the session, no dialog.
sleep 2.5  # the button's lock after a tap
wl_from=$(wc -l <"$DEMO_OUT/classroom.log")
wl_tap
wl_wait "$DEMO_OUT/screencast.log" '"event":"start".*"restored":true' 15 "a restored session (no dialog)"
wl_wait "$DEMO_OUT/classroom.log" '"event":"screen-up frame"' 15 "the first frame of the restored session"
sleep 3  # the button's lock after a tap
wl_tap
wl_wait "$DEMO_OUT/classroom.log" 'screen up stops after' 10 "the second screen-up stop (Wayland)"
for _ in $(seq 100); do
  [ "$(grep -c '"event":"session-closed"' "$DEMO_OUT/screencast.log")" -ge 2 ] && break
  sleep 0.1
done
[ "$(grep -c '"event":"session-closed"' "$DEMO_OUT/screencast.log")" -ge 2 ] ||
  demo_fail "the pad remote did not close its second portal session within 10 s"

# The pad remote ends here: the podium PC saves its picture once more when the connection closes, and
# only after that does the X11 scene's picture come back.
wl_from=$(wc -l <"$DEMO_OUT/classroom.log")
kill "$PAD_PID" 2>/dev/null || true
wait "$PAD_PID" 2>/dev/null || true
for _ in $(seq 100); do
  tail -n +$((wl_from + 1)) "$DEMO_OUT/classroom.log" | grep -q '"event":"close","peer":"podium"' && break
  sleep 0.1
done
sleep 0.5
rm -f "$DEMO_OUT/screenup-podium.png"
[ -f "$DEMO_OUT/screenup-x11-podium.tmp" ] && mv "$DEMO_OUT/screenup-x11-podium.tmp" "$DEMO_OUT/screenup-podium.png"
say "Wayland screen up: $wl_frames frames reached the podium PC; the second tap needed no dialog"
say "Pictures: build/demo/screenup-wayland-stream.png (the stream) and build/demo/screenup-wayland-podium.png (rebuilt by the podium PC)"
demo_wayland_stop
