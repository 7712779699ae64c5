# Screen up: the pad's screen goes to the podium PC while a window moves on it; the podium PC's
# rebuilt picture (build/demo/screenup-podium.png) is saved beside a screenshot of the pad
# (build/demo/3-screenup-pad.png).
screenup_main=$(xdotool search --onlyvisible --name '^Tavelon Orvane$' | head -n 1)
[ -n "$screenup_main" ] || demo_fail "no main window for screen up"
eval "$(xdotool getwindowgeometry --shell "$screenup_main")"  # X, Y of the main window
screenup_tap() { xdotool mousemove $((X + 47)) $((Y + 158)) click 1; }  # button 1004 (화면올림)

# A picture in colour (an ImageMagick plasma) and something that moves on the pad's screen: a
# small X window, moved by xdotool.
display -geometry +120+520 -size 420x280 plasma: &
screenup_picture=$!
xmessage -geometry 420x90+300+400 -bg '#2b6cb0' -fg white "Screen up: this window moves on the pad" &
screenup_mover=$!
screenup_win=""
for _ in $(seq 50); do
  screenup_win=$(xdotool search --onlyvisible --classname '^xmessage$' 2>/dev/null | head -n 1 || true)
  [ -n "$screenup_win" ] && break
  sleep 0.1
done
[ -n "$screenup_win" ] || demo_fail "the moving window did not appear"

screenup_tap
demo_wait_log '"text":"\[RC00009\]start"' 10 "screen-up start"
demo_wait_log '"event":"screen-up frame"' 10 "the first screen-up frame"
for step in $(seq 0 24); do
  xdotool windowmove "$screenup_win" $((300 + step * 40)) $((400 + (step % 6) * 60))
  sleep 0.15
done
sleep 1.5  # the last move reaches the podium PC
demo_shot 3-screenup-pad
sleep 0.5
screenup_tap
demo_wait_log 'screen up stops after' 10 "screen-up stop at the podium PC"
sleep 1  # the podium PC writes its picture on stop
[ -f "$DEMO_OUT/screenup-podium.png" ] || demo_fail "the podium PC saved no screen-up picture"
say "Screen up: $(grep -c '"event":"screen-up frame"' "$DEMO_OUT/classroom.log") frames reached the podium PC; its picture: build/demo/screenup-podium.png"
kill "$screenup_mover" "$screenup_picture" 2>/dev/null || true
wait "$screenup_mover" "$screenup_picture" 2>/dev/null || true
