#!/bin/sh
# Memory at rest: starts the real program on a virtual display (Xvfb) with folders of its own and a
# fresh catalog cache made from the bundled 10,000-station snapshot (so nothing is refreshed and
# nothing leaves the machine), leaves it idle with the window open and nothing playing, then reads
# VmRSS and VmHWM from /proc. Prints each run and the median.
#
# usage: bench/idle_memory.sh [BUILD_DIR] [IDLE_SECONDS] [RUNS]     (default: build 30 3)
#   SMAPS=1 also prints each run's largest mappings and their sum by kind (from /proc/PID/smaps).
set -eu
BUILD=${1:-build}
IDLE=${2:-30}
RUNS=${3:-3}
HERE=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM=$BUILD/bin/tolvane
[ -x "$PROGRAM" ] || { echo "build the tolvane target first ($PROGRAM)" >&2; exit 1; }
SNAPSHOT=$HERE/resources/stations.json

WORK=$(mktemp -d)
XVFB_PID=""
PROGRAM_PID=""
cleanup() {
    [ -n "$PROGRAM_PID" ] && kill "$PROGRAM_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

# A display of its own: Xvfb picks a free number and writes it to the pipe.
mkfifo "$WORK/displayfd"
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$WORK/displayfd" >/dev/null 2>&1 &
XVFB_PID=$!
DISPLAY_NUMBER=$(head -n 1 "$WORK/displayfd")
export DISPLAY=":$DISPLAY_NUMBER"

# GStreamer's plugin registry is built once beforehand, as a user's would be.
export GST_REGISTRY="$WORK/gst-registry.bin"
gst-inspect-1.0 >/dev/null 2>&1 || true

run_once() {  # appends "rss_kB hwm_kB" to the results
    RUN=$WORK/run
    rm -rf "$RUN"
    for name in data cache/Tolvane config run; do mkdir -p "$RUN/$name"; done
    chmod 700 "$RUN/run"
    python3 - "$SNAPSHOT" "$RUN/cache/Tolvane/catalog.json" <<'PY'
import datetime, json, sys
stations = json.load(open(sys.argv[1], encoding="utf-8"))
now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
with open(sys.argv[2], "w", encoding="utf-8") as out:
    json.dump({"fetched": now, "source": "directory", "stations": stations}, out, ensure_ascii=False)
PY
    XDG_DATA_HOME=$RUN/data XDG_CACHE_HOME=$RUN/cache XDG_CONFIG_HOME=$RUN/config XDG_RUNTIME_DIR=$RUN/run \
        QT_QPA_PLATFORM=xcb TOLVANE_DIRECTORY=127.0.0.1 \
        dbus-run-session -- "$PROGRAM" >"$WORK/program.log" 2>&1 &
    SESSION_PID=$!
    # dbus-run-session starts the program as its child; measure the program itself.
    PROGRAM_PID=""
    for _ in $(seq 100); do
        PROGRAM_PID=$(awk -v parent="$SESSION_PID" '$2 == "(tolvane)" && $4 == parent {print $1}' \
            /proc/[0-9]*/stat 2>/dev/null || true)
        [ -n "$PROGRAM_PID" ] && break
        sleep 0.1
    done
    [ -n "$PROGRAM_PID" ] || { echo "the program did not start" >&2; cat "$WORK/program.log" >&2; exit 1; }
    sleep "$IDLE"
    kill -0 "$PROGRAM_PID" 2>/dev/null || { echo "the program ended early" >&2; cat "$WORK/program.log" >&2; exit 1; }
    RSS=$(awk '/^VmRSS:/ {print $2}' "/proc/$PROGRAM_PID/status")
    HWM=$(awk '/^VmHWM:/ {print $2}' "/proc/$PROGRAM_PID/status")
    if [ "${SMAPS:-0}" = 1 ]; then
        awk '/^[0-9a-f]+-[0-9a-f]+ / {name = ($6 == "" ? "[anon]" : $6)} /^Rss:/ {rss[name] += $2}
             END {for (n in rss) if (rss[n] >= 512) printf "%8d kB  %s\n", rss[n], n}' \
            "/proc/$PROGRAM_PID/smaps" | sort -rn | head -40 >&2
        awk -v program="$(readlink -f "$PROGRAM")" '
            /^[0-9a-f]+-[0-9a-f]+ / {
                name = $6
                if (name == "" || name ~ /^\[(heap|anon|stack)/) group = "heap and anonymous"
                else if (name == program) group = "the program"
                else if (name ~ /libQt6/) group = "Qt libraries"
                else if (name ~ /\/gstreamer-1\.0\//) group = "GStreamer plugins"
                else if (name ~ /libgst/) group = "GStreamer libraries"
                else if (name ~ /\/fonts\//) group = "fonts"
                else if (name ~ /memfd:xorg|SYSV/) group = "X shared memory"
                else if (name ~ /\.so/) group = "other libraries"
                else group = "other files"
            }
            /^Rss:/ {rss[group] += $2}
            END {for (g in rss) printf "%8d kB  %s (group)\n", rss[g], g}' \
            "/proc/$PROGRAM_PID/smaps" | sort -rn >&2
    fi
    kill "$PROGRAM_PID" 2>/dev/null || true
    wait "$SESSION_PID" 2>/dev/null || true
    PROGRAM_PID=""
    echo "$RSS $HWM" >>"$WORK/results"
    awk -v run="$1" -v rss="$RSS" -v hwm="$HWM" 'BEGIN {
        printf "run %d: VmRSS %d kB (%.1f MiB), VmHWM %d kB (%.1f MiB)\n", run, rss, rss / 1024, hwm, hwm / 1024}'
}

: >"$WORK/results"
for i in $(seq "$RUNS"); do run_once "$i"; done
sort -n "$WORK/results" | awk '{rss[NR] = $1} END {m = rss[int((NR + 1) / 2)];
    printf "median VmRSS after %s s idle: %d kB (%.1f MiB)\n", "'"$IDLE"'", m, m / 1024}'
