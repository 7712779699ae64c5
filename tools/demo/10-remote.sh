# Remote control: the podium PC's desktop full screen on the pad with the main window above it. A
# scripted click and a few typed keys go to the podium PC, the scene waits until its desktop has
# visibly changed (frames acknowledged after the input), saves build/demo/remote-control.png, and
# stops remote control again (the screen-up scene needs it off).
remote_main=$(xdotool search --onlyvisible --name '^Tavelon Orvane$' | head -n 1)
[ -n "$remote_main" ] || demo_fail "no main window for remote control"
eval "$(xdotool getwindowgeometry --shell "$remote_main")"  # X, Y of the main window
remote_tap() { xdotool mousemove $((X + 47)) $((Y + 83)) click 1; }  # button 1001 (원격제어)
# Frames the pad has acknowledged so far.
remote_acks() { grep -c '"text":"\[RC00006\]' "$DEMO_OUT/classroom.log" 2>/dev/null || true; }

remote_tap
demo_wait_log '"text":"\[RC00004\]"' 10 "remote-control start"
demo_wait_log '"text":"\[RC00006\]3"' 10 "the third frame acknowledged"
sleep 0.5
# The click and the keys land on the view (the podium PC's desktop), left of the main window.
xdotool mousemove 640 420 click 1
sleep 0.2
xdotool type --delay 120 "orvane"
demo_wait_log '"event":"desktop".*"what":"click"' 10 "the click on the podium PC's desktop"
demo_wait_log '"event":"desktop".*"what":"text".*"text":"orvane"' 10 "the typed text on the podium PC's desktop"
# The changed desktop comes back in frames: five more applied and acknowledged.
remote_after=$(( $(remote_acks) + 5 ))
for _ in $(seq 100); do
  [ "$(remote_acks)" -ge "$remote_after" ] && break
  sleep 0.1
done
[ "$(remote_acks)" -ge "$remote_after" ] || demo_fail "the podium PC's desktop did not change on the pad"
sleep 0.3  # the last frame's paint
demo_shot remote-control
remote_tap
demo_wait_log '"text":"\[RC00005\]"' 10 "remote-control stop"
sleep 1  # the view closes and the connection goes back to the session
say "Remote control: $(remote_acks) frames acknowledged; the pad's screen: build/demo/remote-control.png"
