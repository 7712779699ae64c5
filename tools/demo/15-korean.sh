# Korean through the pad's input method (ibus with the hangul engine, started before the pad remote
# by input-method.bash) during remote control: the Hangul key, 안녕하세요 and a space typed key by
# key, each finished syllable sent to the podium PC as a character, the toggle as "[RC00015]". The
# podium PC's received characters and its text box are written to the log; the pad's screen is
# saved as build/demo/korean-input.png. Remote control is stopped again for the next scene.
if [ -z "$DEMO_IBUS_PID" ]; then
  say "Korean input: skipped (no ibus with the hangul engine)"
else
  korean_count() { grep -c "$1" "$DEMO_OUT/classroom.log" 2>/dev/null || true; }
  korean_wait_count() {  # <regex> <count> <what>
    for _ in $(seq 100); do
      [ "$(korean_count "$1")" -ge "$2" ] && return 0
      sleep 0.1
    done
    demo_fail "$3"
  }
  korean_starts=$(( $(korean_count '"text":"\[RC00004\]"') + 1 ))
  korean_stops=$(( $(korean_count '"text":"\[RC00005\]"') + 1 ))
  sleep 1.5  # the button stays locked for 2 s after the previous scene's tap
  remote_tap
  korean_wait_count '"text":"\[RC00004\]"' "$korean_starts" "remote-control start for Korean input"
  sleep 1  # frames, the view's focus and its input context
  xdotool key Hangul
  for key in d k s s u d g k t p d y space; do xdotool key "$key"; sleep 0.12; done
  xdotool key Hangul
  demo_wait_log '"event":"desktop".*"what":"text".*"text":"[^"]*안녕하세요 ' 10 "안녕하세요 in the podium PC's text box"
  sleep 1  # the changed desktop back in frames
  demo_shot korean-input
  korean_chars=$(grep '"event":"char"' "$DEMO_OUT/classroom.log" | sed -n 's/.*"char":"\([^"]*\)".*/\1/p' | tr -d '\n')
  korean_box=$(grep '"event":"desktop".*"what":"text"' "$DEMO_OUT/classroom.log" | tail -n 1 |
    sed -n 's/.*"text":"\([^"]*\)".*/\1/p')
  say "Korean input: the podium PC received the characters \"$korean_chars\" and $(korean_count '"text":"\[RC00015\]"') toggles; its text box: \"$korean_box\""
  remote_tap
  korean_wait_count '"text":"\[RC00005\]"' "$korean_stops" "remote-control stop after Korean input"
  sleep 1  # the view closes and the connection goes back to the session
fi
