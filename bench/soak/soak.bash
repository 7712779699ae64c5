# The soak run (./orvane bench soak [minutes]): the real pad remote against the simulated classroom for
# the given time, in rounds of remote control, then screen up with sound up (sound up only where a
# sound server answers). Sourced by ./orvane, which provides say, ensure_display, build and the demo's
# sound-server helpers.
#
# Everything is measured from outside the process, from /proc every SOAK_SAMPLE_S seconds: resident
# memory, open descriptors, threads and the /dev/shm segments the pad maps. After the warm-up (the
# first fifth of the run, at least one round) each series gets a least-squares slope per hour. At the
# end the pad is ended the way a lost connection ends it (the classroom goes away, the message is
# answered), and what it left is listed: /dev/shm segments it made, new files in its folders.
# Output: a table on the terminal and build/soak/samples.tsv, build/soak/summary.txt.

SOAK_SAMPLE_S=${SOAK_SAMPLE_S:-5}
SOAK_PHASE_S=${SOAK_PHASE_S:-45}

soak_fail() {
  printf '\033[1;31mSoak failed: %s\033[0m\n' "$*" >&2
  if [ -n "${SOAK_PAD:-}" ]; then kill "$SOAK_PAD" 2>/dev/null || true; fi
  exit 1
}

# Lines of the classroom's log that match an extended regular expression.
soak_count() { grep -Ec -- "$1" "$SOAK_OUT/classroom.log" 2>/dev/null || true; }

# soak_wait_more <regex> <count before> <seconds> <what>
soak_wait_more() {
  local pattern=$1 before=$2 limit=$3 what=$4 i
  for ((i = 0; i < limit * 10; i++)); do
    [ "$(soak_count "$pattern")" -gt "$before" ] && return 0
    kill -0 "$SOAK_PAD" 2>/dev/null || soak_fail "the pad remote ended while waiting for $what"
    sleep 0.1
  done
  soak_fail "no $what within $limit s (see build/soak/classroom.log)"
}

# A tap on a main-window button by its design rectangle's centre. The main window is the narrowest
# window of its title (the remote view has the same title and fills the screen).
soak_tap() {
  local best="" bw=0 id X Y WIDTH HEIGHT SCREEN WINDOW
  for id in $(xdotool search --onlyvisible --name '^Tavelon Orvane$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if [ "$bw" -eq 0 ] || [ "$WIDTH" -lt "$bw" ]; then best="$X $Y $WIDTH"; bw=$WIDTH; fi
  done
  [ -n "$best" ] || soak_fail "no main window to tap"
  set -- "$1" "$2" $best
  xdotool mousemove $(($3 + $1 * $5 / 173)) $(($4 + $2 * $5 / 173)) click 1
}

# soak_switch <design x> <design y> <regex> <what>: taps the button and waits for the podium PC to
# log one more line of the regex.
soak_switch() {
  local before
  before=$(soak_count "$3")
  soak_tap "$1" "$2"
  soak_wait_more "$3" "$before" 15 "$4"
}

# One sample of the pad from /proc: seconds since start, RSS in KiB, descriptors, threads, mapped
# /dev/shm segments.
soak_sample() {
  local pid=$1 rss threads fds shm
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || return 1
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || return 1
  fds=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l)
  shm=$(grep -o '/dev/shm/[^ ]*' "/proc/$pid/maps" 2>/dev/null | sort -u | wc -l)
  printf '%s\t%s\t%s\t%s\t%s\n' $(($(date +%s) - SOAK_START)) "$rss" "$fds" "$threads" "$shm"
}

# The PulseAudio segments in /dev/shm made by `pid` (the creator's pid sits behind the marker word
# 0xbeefcafe in the last 40 bytes of each segment).
soak_segments_of() {
  local pid=$1 f size words
  for f in /dev/shm/pulse-shm-*; do
    [ -f "$f" ] || continue
    size=$(stat -c %s "$f" 2>/dev/null) || continue
    [ "$size" -ge 40 ] || continue
    words=$(od -An -t u4 -j $((size - 40)) -N 8 "$f" 2>/dev/null | tr -s ' ')
    if [ "$words" = " 3203386110 $pid" ]; then echo "$f"; fi
  done
  return 0
}

# Slopes per hour of columns 2..5 of a sample file (default: all samples) after `warm` seconds (least
# squares).
soak_slopes() {
  awk -v warm="$1" -F'\t' '
    NR > 1 && $1 >= warm { n++; sx += $1; for (c = 2; c <= 5; c++) { sy[c] += $c; sxy[c] += $1 * $c }; sxx += $1 * $1 }
    END {
      if (n < 3) { print "too few samples after the warm-up"; exit }
      d = n * sxx - sx * sx
      for (c = 2; c <= 5; c++) s[c] = d == 0 ? 0 : (n * sxy[c] - sx * sy[c]) / d * 3600
      printf "RSS %+.2f MB/h, descriptors %+.1f /h, threads %+.1f /h, /dev/shm segments %+.1f /h (%d samples)\n",
             s[2] / 1024, s[3], s[4], s[5], n
    }' "${2:-$SOAK_OUT/samples.tsv}"
}

run_soak() {
  local minutes=${1:-5} bin="$ROOT/build/bin"
  [[ $minutes =~ ^[0-9]+$ ]] && [ "$minutes" -ge 1 ] || soak_fail "usage: ./orvane bench soak [minutes]"
  SOAK_OUT=${SOAK_OUT:-$ROOT/build/soak}
  rm -rf "$SOAK_OUT"
  mkdir -p "$SOAK_OUT/pad/language" "$SOAK_OUT/config"
  cp "$bin/TavelonOrvane" "$SOAK_OUT/pad/"
  cp "$bin/language/"* "$SOAK_OUT/pad/language/" 2>/dev/null || true
  export XDG_CONFIG_HOME="$SOAK_OUT/config"
  local load_before
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)

  # Sound: the session's server, or a private one (the demo's helper, kept in build/soak/pulse).
  DEMO_OUT=$SOAK_OUT
  demo_fail() { soak_fail "$*"; }
  . "$ROOT/tools/demo/sound-server.bash"
  demo_sound_server_start
  local sound=0
  pactl info >/dev/null 2>&1 && sound=1

  "$bin/orvane-classroom" --ports-auto --write-product-ini "$SOAK_OUT/pad" --log "$SOAK_OUT/classroom.log" \
    >"$SOAK_OUT/classroom.out" 2>&1 &
  SIM_PID=$!
  local i
  for ((i = 0; i < 200; i++)); do
    grep -q 'ready' "$SOAK_OUT/classroom.out" 2>/dev/null && break
    sleep 0.1
  done
  grep -q 'ready' "$SOAK_OUT/classroom.out" || soak_fail "the simulated classroom was not ready"

  (cd "$SOAK_OUT/pad" && exec ./TavelonOrvane) 2>"$SOAK_OUT/pad.err" &
  SOAK_PAD=$!
  for ((i = 0; i < 200; i++)); do
    xdotool search --onlyvisible --name '^Tavelon Orvane$' >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 0.5
  xdotool type --delay 60 "teacher01"
  xdotool key Return
  soak_wait_more '"text":"\[RC00023\]' 0 30 "connection to the podium PC"
  sleep 1
  # What the pad keeps on disk (its settings) is there by now; anything new after this is left over.
  find "$SOAK_OUT/pad" "$SOAK_OUT/config" | sort >"$SOAK_OUT/files-before.txt"

  SOAK_START=$(date +%s)
  local end=$((SOAK_START + minutes * 60))
  printf 'seconds\trss_kib\tfds\tthreads\tshm\n' | tee "$SOAK_OUT/rounds.tsv" >"$SOAK_OUT/samples.tsv"
  (while kill -0 "$SOAK_PAD" 2>/dev/null; do
     soak_sample "$SOAK_PAD" >>"$SOAK_OUT/samples.tsv" || break
     sleep "$SOAK_SAMPLE_S"
   done) &
  local sampler=$!
  say "Soak: $minutes min of remote control, then screen up$([ $sound = 1 ] && echo ' and sound up'), in ${SOAK_PHASE_S}-s phases (pad pid $SOAK_PAD, load $load_before)"

  local rounds=0
  while [ "$(date +%s)" -lt "$end" ]; do
    soak_switch 47 83 '"text":"\[RC00004\]' "remote-control start"
    sleep "$SOAK_PHASE_S"
    soak_switch 47 83 '"text":"\[RC00005\]' "remote-control stop"
    sleep 3  # the button's lock and the connection's way back
    soak_switch 47 158 '"text":"\[RC00009\]start' "screen-up start"
    [ $sound = 1 ] && soak_switch 124 173 '"text":"\[RC00011\]start' "sound-up start"
    sleep "$SOAK_PHASE_S"
    [ $sound = 1 ] && soak_switch 124 173 '"text":"\[RC00011\]stop' "sound-up stop"
    sleep 2.5  # screen up's button lock
    soak_switch 47 158 '"text":"\[RC00009\]stop' "screen-up stop"
    sleep 3
    rounds=$((rounds + 1))
    # The same moment of every round (everything off, the pad idle): the fairest series for growth.
    soak_sample "$SOAK_PAD" >>"$SOAK_OUT/rounds.tsv" || true
    say "Soak: round $rounds done; last sample: $(tail -n 1 "$SOAK_OUT/samples.tsv")"
  done

  # The end a lost connection makes: the classroom goes, the message is answered, the pad ends.
  local pad_pid=$SOAK_PAD
  kill "$SIM_PID" 2>/dev/null || true
  wait "$SIM_PID" 2>/dev/null || true
  SIM_PID=""
  for ((i = 0; i < 100; i++)); do
    kill -0 "$SOAK_PAD" 2>/dev/null || break
    sleep 0.3
    xdotool key Return >/dev/null 2>&1 || true
  done
  if kill -0 "$SOAK_PAD" 2>/dev/null; then
    say "Soak: the pad did not end after the lost connection; killed"
    kill -9 "$SOAK_PAD" 2>/dev/null || true
  fi
  wait "$SOAK_PAD" 2>/dev/null || true
  wait "$sampler" 2>/dev/null || true
  demo_sound_server_stop

  local warm=$(( minutes * 60 / 5 ))
  [ "$warm" -ge $((2 * SOAK_PHASE_S + 12)) ] || warm=$((2 * SOAK_PHASE_S + 12))
  local left_shm left_files
  left_shm=$(soak_segments_of "$pad_pid" | wc -l)
  find "$SOAK_OUT/pad" "$SOAK_OUT/config" | sort >"$SOAK_OUT/files-after.txt"
  left_files=$(comm -13 "$SOAK_OUT/files-before.txt" "$SOAK_OUT/files-after.txt" | tr '\n' ' ')
  {
    echo "Soak: $minutes min, $rounds rounds (${SOAK_PHASE_S} s remote control, ${SOAK_PHASE_S} s screen up$([ $sound = 1 ] && echo ' + sound up') each)"
    echo "Load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
    echo "First sample:  $(sed -n 2p "$SOAK_OUT/samples.tsv")   (seconds, RSS KiB, fds, threads, shm)"
    echo "Last sample:   $(tail -n 1 "$SOAK_OUT/samples.tsv")"
    echo "Range after the warm-up (${warm} s): $(awk -v warm="$warm" -F'\t' 'NR > 1 && $1 >= warm {
        if (!n++) { lo = hi = $2; flo = fhi = $3; tlo = thi = $4 }
        lo = $2 < lo ? $2 : lo; hi = $2 > hi ? $2 : hi; flo = $3 < flo ? $3 : flo; fhi = $3 > fhi ? $3 : fhi
        tlo = $4 < tlo ? $4 : tlo; thi = $4 > thi ? $4 : thi }
      END { printf "RSS %.1f-%.1f MB, descriptors %d-%d, threads %d-%d", lo / 1024, hi / 1024, flo, fhi, tlo, thi }' "$SOAK_OUT/samples.tsv")"
    echo "Slopes after the warm-up, every sample: $(soak_slopes "$warm")"
    echo "Slopes after the warm-up, the idle moment ending each round: $(soak_slopes "$warm" "$SOAK_OUT/rounds.tsv")"
    echo "Idle moments: $(awk -F'\t' 'NR > 1 { printf "%s%.1f MB/%d fd/%d thr", sep, $2 / 1024, $3, $4; sep = ", " }' "$SOAK_OUT/rounds.tsv")"
    echo "Left after the end: $left_shm /dev/shm segment(s) made by the pad; new files: ${left_files:-none}"
  } | tee "$SOAK_OUT/summary.txt"
}
