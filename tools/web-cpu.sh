#!/usr/bin/env bash
# What watching the display in a browser costs, by two routes side by side in
# one run: the web view, and noVNC through websockify on the remote view;
# beside them the same display without viewers. Three displays under one
# virtual X server, each on a simulator of its own sending 20 frames a second
# that each move a value on the screen (tools/web-cpu.m74), each route
# watched by a headless Chromium of its own (tests/web/cdp.py), all measured
# over the same seconds from /proc:
#   - CPU of each display, of websockify and of each browser (all its
#     processes), as a share of one core;
#   - the bytes a second each browser received (a counting relay,
#     tools/count-bytes.py, stands between each browser and its route);
#   - the pictures a second each page showed: a sampler in each page looks at
#     the changing part of the picture on every animation frame and counts
#     the changes (the same sampler on both routes);
#   - for the web view, the pictures a second its page painted (each a
#     picture event of the stream: the rectangles that changed).
# With PICTURE set, a screenshot of the web view's page is written there.
#
#   tools/web-cpu.sh [SECONDS]     (a built build/ is used; needs Xvfb, chromium,
#                                   websockify and novnc)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-30}
base=${M74_WEB_PORT:-18474}
xdisplay=${M74_WEB_DISPLAY:-:97}   # the virtual X server's display
web_port=$base vnc_port=$((base + 1)) ws_port=$((base + 2))
web_relay=$((base + 3)) ws_relay=$((base + 4))
run=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT

Xvfb "$xdisplay" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
sleep 1

# Starts simulator and display for variant $1 with extra environment $2...;
# the display's pid goes into $run/$1.pid.
start() {
  local name=$1
  shift
  "$root/build/m74sim" --pty --link "$run/tty-$name" --rate 20 --loop tools/web-cpu.m74 > /dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$run/tty-$name" ] && break; sleep 0.1; done
  mkdir -p "$run/$name"
  (cd "$run/$name" && exec env -u M74CLCD_WEB -u M74CLCD_VNC DISPLAY="$xdisplay" M74CLCD_COM1="$run/tty-$name" "$@" \
     "$root/build/m74clcd" > "$run/$name.log" 2>&1) &
  pids+=($!)
  echo $! > "$run/$name.pid"
}

# CPU time of all the threads of the processes given, in nanoseconds.
cpu_ns() {
  local ns=0 p
  for p in "$@"; do
    ns=$((ns + $(cat /proc/"$p"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%d", ns}')))
  done
  echo "$ns"
}
browser_pids() { pgrep -f -- "--user-data-dir=$run/profile-$1" || true; }
bytes() { cat "$run/bytes-$1" 2>/dev/null || echo 0; }
# websockify and the process it forks for each connection.
websockify_pids() { pgrep -f -- "websockify --web /usr/share/novnc 127.0.0.1:$ws_port" || true; }

start alone
start web M74CLCD_WEB="$web_port"
start vnc M74CLCD_VNC="127.0.0.1:$vnc_port"
websockify --web /usr/share/novnc "127.0.0.1:$ws_port" "127.0.0.1:$vnc_port" > "$run/websockify.log" 2>&1 &
pids+=($!)
python3 tools/count-bytes.py "$web_relay" "$web_port" "$run/bytes-web" &
pids+=($!)
python3 tools/count-bytes.py "$ws_relay" "$ws_port" "$run/bytes-vnc" &
pids+=($!)
sleep 2

# The part of the picture that changes from frame to frame: where the
# samplers look (Debian's python3, with PIL).
curl -s -o "$run/a.png" "http://127.0.0.1:$web_port/screen.png"
sleep 0.5
curl -s -o "$run/b.png" "http://127.0.0.1:$web_port/screen.png"
read -r bx by bw bh < <(/usr/bin/python3 -c "
from PIL import Image, ImageChops
a, b = Image.open('$run/a.png').convert('RGB'), Image.open('$run/b.png').convert('RGB')
box = ImageChops.difference(a, b).getbbox() or (0, 0, 640, 480)
print(box[0], box[1], box[2] - box[0], box[3] - box[1])")

# A browser for route $1 on fifo $run/to-$1, its answers in $run/from-$1.
browser() {
  mkfifo "$run/to-$1"
  python3 tests/web/cdp.py "$run/profile-$1" < "$run/to-$1" > "$run/from-$1" &
  pids+=($!)
}
browser web
browser vnc
exec 3> "$run/to-web" 4> "$run/to-vnc"
echo "size 760 560" >&3
echo "goto http://127.0.0.1:$web_relay/" >&3
echo "size 1000 700" >&4
echo "goto http://127.0.0.1:$ws_relay/vnc.html?autoconnect=true&view_only=true" >&4
sleep 4
# The sampler: the changing part of the element drawn into a canvas of its
# own on each animation frame, counted when it differs from the last.
sampler() {
  echo "eval (() => { const c = document.createElement('canvas'); c.width = $bw; c.height = $bh;" \
       "const g = c.getContext('2d', {willReadFrequently: true}); let last = null; window.m74shown = 0;" \
       "(function look() { const e = document.querySelector('$1');" \
       "if (e) { g.drawImage(e, $bx, $by, $bw, $bh, 0, 0, $bw, $bh); const d = g.getImageData(0, 0, $bw, $bh).data;" \
       "let h = 0; for (let i = 0; i < d.length; i += 4) h = (h * 31 + d[i] + 7 * d[i + 1] + 13 * d[i + 2]) | 0;" \
       "if (h !== last) { last = h; window.m74shown++; } } requestAnimationFrame(look); })(); return 0; })()"
}
sampler '#screen' >&3
sampler 'canvas' >&4
fetched="eval +document.getElementById('screen').painted"
shown='eval window.m74shown'
sleep 1
echo "$fetched" >&3
echo "$shown" >&3
echo "$shown" >&4
sleep 1
a=$(cat "$run/alone.pid") w=$(cat "$run/web.pid") v=$(cat "$run/vnc.pid")
a0=$(cpu_ns "$a") w0=$(cpu_ns "$w") v0=$(cpu_ns "$v") s0=$(cpu_ns $(websockify_pids))
bw0=$(cpu_ns $(browser_pids web)) bv0=$(cpu_ns $(browser_pids vnc))
nw0=$(bytes web) nv0=$(bytes vnc) t0=$(date +%s.%N)
sleep "$seconds"
a1=$(cpu_ns "$a") w1=$(cpu_ns "$w") v1=$(cpu_ns "$v") s1=$(cpu_ns $(websockify_pids))
bw1=$(cpu_ns $(browser_pids web)) bv1=$(cpu_ns $(browser_pids vnc))
nw1=$(bytes web) nv1=$(bytes vnc) t1=$(date +%s.%N)
echo "$fetched" >&3
echo "$shown" >&3
echo "$shown" >&4
[ -n "${PICTURE:-}" ] && echo "shot $(realpath -m "$PICTURE")" >&3
echo quit >&3
echo quit >&4
exec 3>&- 4>&-
sleep 2
# The counts: the last two numeric answers of each browser, in the order asked.
numbers() { grep '^ok [0-9]*$' "$run/from-$1" | awk '{print $2}'; }
mapfile -t web_n < <(numbers web)
mapfile -t vnc_n < <(numbers vnc)
# web: 200 (the page), 0 (the sampler), fetched, shown, fetched, shown;
# vnc: 200, 0, shown, shown
fetched_n=$((web_n[4] - web_n[2])) web_shown=$((web_n[5] - web_n[3])) vnc_shown=$((vnc_n[3] - vnc_n[2]))
awk -v a="$((a1 - a0))" -v w="$((w1 - w0))" -v v="$((v1 - v0))" -v s="$((s1 - s0))" \
    -v bw="$((bw1 - bw0))" -v bv="$((bv1 - bv0))" -v nw="$((nw1 - nw0))" -v nv="$((nv1 - nv0))" \
    -v f="$fetched_n" -v pw="$web_shown" -v pv="$vnc_shown" -v t0="$t0" -v t1="$t1" \
    -v box="${bw}x${bh} at ${bx},${by}" 'BEGIN {
  t = t1 - t0
  printf "over %.1f s at 20 changing frames a second; CPU as a share of one core;\n", t
  printf "pictures shown counted by a sampler on the %s that changes\n\n", box
  printf "| route | display CPU | display added | websockify CPU | browser CPU | bytes/s to the browser | pictures shown/s |\n"
  printf "|---|---|---|---|---|---|---|\n"
  printf "| none (the display alone) | %.2f %% | | | | | |\n", 100 * a / 1e9 / t
  printf "| the web view | %.2f %% | %+.2f %% | - | %.1f %% | %d | %.1f (%.1f painted) |\n",
         100 * w / 1e9 / t, 100 * (w - a) / 1e9 / t, 100 * bw / 1e9 / t, nw / t, pw / t, f / t
  printf "| noVNC, websockify, the remote view | %.2f %% | %+.2f %% | %.2f %% | %.1f %% | %d | %.1f |\n",
         100 * v / 1e9 / t, 100 * (v - a) / 1e9 / t, 100 * s / 1e9 / t, 100 * bv / 1e9 / t, nv / t, pv / t
}'
