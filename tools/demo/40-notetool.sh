# The note tool: open the palette from the main window, write on the white board in two colours and
# with the highlighter, save the note to the Desktop, then write over a frozen screen in writing mode,
# save again and close the palette. Sourced by ./orvane demo (private Xvfb 1920x1080, no window
# manager, scale 1.0: the main window is at the top right, the palette at the right edge below it).

# The pad remote finds the Desktop through user-dirs.dirs in its configuration folder: point it into
# build/demo, so the notes land there.
mkdir -p "$DEMO_OUT/Desktop" "$XDG_CONFIG_HOME"
printf 'XDG_DESKTOP_DIR="%s/Desktop"\n' "$(printf '%s' "$DEMO_OUT" | sed 's/[\\"$`]/\\&/g')" \
  >"$XDG_CONFIG_HOME/user-dirs.dirs"

# Screen positions of the buttons: the main window's left edge plus the design position, plus half
# the button (the palette's client area starts at (1747, 280)).
main_x=$((1920 - 173))
pal_x=$((1920 - 173)) pal_y=280
tap() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.3}"; }
palette_tap() { tap $((pal_x + $1 + $3 / 2)) $((pal_y + $2 + $4 / 2)) "${5:-0.3}"; }
# draw <x0> <y0> <x1> <y1> <amplitude>: a wavy stroke from (x0, y0) to (x1, y1).
draw() {
  local x0=$1 y0=$2 x1=$3 y1=$4 amp=$5 i x y
  xdotool mousemove "$x0" "$y0" mousedown 1
  for ((i = 1; i <= 40; i++)); do
    x=$((x0 + (x1 - x0) * i / 40))
    y=$(awk -v y0="$y0" -v y1="$y1" -v a="$amp" -v i="$i" 'BEGIN { printf "%d", y0 + (y1 - y0) * i / 40 + a * sin(i / 4) }')
    xdotool mousemove "$x" "$y"
    sleep 0.01
  done
  xdotool mouseup 1
  sleep 0.2
}
notes_count() { find "$DEMO_OUT/Desktop/NoteSave" -name '*.jpg' 2>/dev/null | wc -l; }
wait_notes() {
  local want=$1 i
  for ((i = 0; i < 50; i++)); do
    [ "$(notes_count)" -ge "$want" ] && return 0
    sleep 0.1
  done
  demo_fail "note $want was not saved to build/demo/Desktop/NoteSave within 5 s"
}
surface_gone() {
  local i
  for ((i = 0; i < 30; i++)); do
    xdotool search --onlyvisible --name '^Orvane Notetool Wnd$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  demo_fail "the drawing surface did not close"
}

tap $((main_x + 96 + 28)) $((126 + 14))  # note tool (1007)
demo_wait_window "Orvane 판서도구" 5
demo_shot 40-notetool-palette

palette_tap 116 57 46 46                 # whiteboard mode
demo_wait_window "Orvane Notetool Wnd" 5
sleep 0.3
draw 200 250 1300 300 40                 # red, size 2 (the stored defaults)
palette_tap 89 251 39 39                 # blue
palette_tap 88 206 77 30                 # size 4
draw 250 450 1250 420 70
palette_tap 48 302 39 39                 # magenta
palette_tap 30 360 40 40                 # highlighter
palette_tap 8 206 77 30                  # size 2
for dy in 0 4 8 12; do draw 300 $((280 + dy)) 900 $((280 + dy)) 0; done
palette_tap 66 122 39 38                 # eraser
draw 700 380 800 470 0
demo_shot 40-notetool-whiteboard

palette_tap 101 360 40 40 1.5            # save; the banner shows for a second
wait_notes 1
note=$(find "$DEMO_OUT/Desktop/NoteSave" -name '*.jpg' | sort | head -n 1)
cp "$note" "$DEMO_OUT/40-notetool-whiteboard-note.jpg"
say "Note saved: ${note#"$ROOT"/} (copied to build/demo/40-notetool-whiteboard-note.jpg)"

# Writing mode over something on the screen: the saved note shown by an image viewer.
display -geometry +60+60 -resize 70% "$note" &
viewer=$!
sleep 1.5
palette_tap 61 57 46 46 1.5              # writing mode: the screen freezes (saved: no question)
demo_wait_window "Orvane Notetool Wnd" 5
palette_tap 48 251 39 39                 # red
palette_tap 88 170 77 30                 # size 3
draw 150 700 1000 650 50
palette_tap 129 302 39 39                # teal
palette_tap 30 360 40 40                 # highlighter
palette_tap 88 206 77 30                 # size 4
for dy in 0 6 12; do draw 180 $((150 + dy)) 700 $((150 + dy)) 0; done
demo_shot 40-notetool-writing
palette_tap 101 360 40 40 1.5            # save again
wait_notes 2
kill "$viewer" 2>/dev/null || true
wait "$viewer" 2>/dev/null || true

palette_tap 132 0 39 34                  # close: back to touch mode, palette hidden
surface_gone
xdotool search --onlyvisible --name '^Orvane 판서도구$' >/dev/null 2>&1 && demo_fail "the palette did not close"
demo_shot 40-notetool-closed
say "Notes on the demo Desktop: $(notes_count) (build/demo/Desktop/NoteSave)"
