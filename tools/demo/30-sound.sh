# Scene: sound up. A tone plays on the pad, the teacher taps "소리올림", and the podium PC hears it:
# the classroom logs every sound packet (bytes, level, dominant frequency) and keeps what it heard as
# build/demo/podium-sound.wav. A second tap stops it.

# Taps the sound-up button (1005): design rectangle 96,159 56×28 of the 173-wide main window, scaled
# by the window's actual width.
demo_tap_sound_up() {
  local id X Y WIDTH HEIGHT SCREEN WINDOW
  id=$(xdotool search --onlyvisible --name '^Tavelon Orvane$' | tail -n 1)
  [ -n "$id" ] || demo_fail "no main window to tap"
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove $((X + (96 + 28) * WIDTH / 173)) $((Y + (159 + 14) * WIDTH / 173)) click 1
}

pactl info >/dev/null 2>&1 || demo_fail "no sound server for sound up (see tools/demo/sound-server.bash)"
# 440 Hz on the default playback device, as a video on the pad would play.
sine_module=$(pactl load-module module-sine frequency=440 2>/dev/null || true)
[ -n "$sine_module" ] || say "Sound: this server cannot play the test tone (module-sine); the podium PC gets silence"

demo_tap_sound_up
demo_wait_log '"text":"\[RC00011\]start"' 10 "sound-up start message"
demo_wait_log '"event":"sound"' 15 "sound packets at the podium PC"
sleep 3  # a few seconds of tone in the recording
demo_shot 30-sound-up
demo_tap_sound_up
demo_wait_log '"text":"\[RC00011\]stop"' 10 "sound-up stop message"
[ -z "$sine_module" ] || pactl unload-module "$sine_module" >/dev/null 2>&1 || true

last=$(grep '"event":"sound"' "$DEMO_OUT/classroom.log" | tail -n 1)
say "Sound: $(grep -c '"event":"sound"' "$DEMO_OUT/classroom.log") packets at the podium PC; last: $last"
[ -s "$DEMO_OUT/podium-sound.wav" ] || demo_fail "the podium PC wrote no build/demo/podium-sound.wav"
say "Listen: build/demo/podium-sound.wav ($(stat -c %s "$DEMO_OUT/podium-sound.wav") bytes, 8 kHz mono)"
