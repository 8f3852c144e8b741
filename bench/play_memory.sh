#!/bin/sh
# Memory while playing, as a listener meets it: starts the real program on a virtual display (Xvfb)
# with folders of its own, a fresh catalog cache made from the bundled 10,000-station snapshot, a
# private session bus and a private PulseAudio whose only output leads nowhere. Five stations of the
# catalog, all in the library's favourites, play one local Icecast mount fed a 128 kbit/s MP3 by
# ffmpeg (each under a query string of its own). The stations are changed over MPRIS as a media key
# would: Next plays the next favourite. (No logos: the program loads logos over https only.)
#
# Reads VmRSS, VmHWM and where the resident memory lies (from /proc/PID/smaps: the main heap,
# other anonymous memory such as the threads' arenas and stacks, and mapped files) at four moments:
#   idle         IDLE seconds after the start, window open, nothing played
#   playing      PLAY seconds after Next started the first station
#   first stop   one second after Stop
#   changes      after CHANGES more changes of station (Next, 3 s of sound, Stop, 1 s)
# and every 10 changes on the way. Prints each run and the median of each moment.
#
# usage: bench/play_memory.sh [BUILD_DIR] [RUNS] [CHANGES]     (default: build 3 30)
#   IDLE=s and PLAY=s change the two waits (default 30 each).
#   SMAPS=1 also prints the largest mappings at each moment (to stderr).
#   AT_MOMENT=command runs that command at each moment with the program's pid, the moment and the
#   run as its arguments (a script that asks gdb for malloc_info, say).
#   TOLVANE_WRAP="command ..." starts the program under that command (heaptrack, valgrind ...).
#   STATION_URL=http://127.0.0.1:... plays that loopback stream instead of the Icecast mount.
#   The environment reaches the program: GLIBC_TUNABLES=glibc.malloc.arena_max=2, for one.
set -eu
BUILD=${1:-build}
RUNS=${2:-3}
CHANGES=${3:-30}
IDLE=${IDLE:-30}
PLAY=${PLAY:-30}
HERE=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM=$BUILD/bin/tolvane
[ -x "$PROGRAM" ] || { echo "build the tolvane target first ($PROGRAM)" >&2; exit 1; }
SNAPSHOT=$HERE/resources/stations.json

WORK=$(mktemp -d)
XVFB_PID=""
ICECAST_PID=""
FFMPEG_PID=""
PULSE_PID=""
SESSION_PID=""
PROGRAM_PID=""
cleanup() {
    for pid in "$PROGRAM_PID" "$SESSION_PID" "$FFMPEG_PID" "$ICECAST_PID" "$PULSE_PID" "$XVFB_PID"; do
        if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# A display of its own: Xvfb picks a free number and writes it to the pipe.
mkfifo "$WORK/displayfd"
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$WORK/displayfd" >/dev/null 2>&1 &
XVFB_PID=$!
DISPLAY_NUMBER=$(head -n 1 "$WORK/displayfd")
export DISPLAY=":$DISPLAY_NUMBER"

# GStreamer's plugin registry is built once beforehand, as a user's would be.
export GST_REGISTRY="$WORK/gst-registry.bin"
gst-inspect-1.0 >/dev/null 2>&1 || true

# A sound server of our own with one output that leads nowhere.
mkdir -p "$WORK/pulse"
chmod 700 "$WORK/pulse"
echo "autospawn = no" >"$WORK/pulse/client.conf"
cat >"$WORK/pulse/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$WORK/pulse/native
load-module module-null-sink sink_name=speakers sink_properties=device.description=Speakers
set-default-sink speakers
PA
HOME="$WORK/pulse" XDG_RUNTIME_DIR="$WORK/pulse" PULSE_STATE_PATH="$WORK/pulse" PULSE_RUNTIME_PATH="$WORK/pulse" \
    pulseaudio -n -F "$WORK/pulse/default.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --log-level=error >/dev/null 2>&1 &
PULSE_PID=$!
export PULSE_CLIENTCONFIG="$WORK/pulse/client.conf"
export PULSE_SERVER="unix:$WORK/pulse/native"
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start" >&2; exit 1; }

# The station: Icecast fed a 128 kbit/s MP3 by ffmpeg, with burst on connect as most stations have.
PORT=$(free_port)
SOURCE_PW=bench-source
ADMIN_PW=bench-admin
mkdir -p "$WORK/icecast/log"
chmod -R a+rwX "$WORK/icecast"
chmod a+x "$WORK"
OWNER=""
[ "$(id -u)" = 0 ] && OWNER="<changeowner><user>nobody</user><group>nogroup</group></changeowner>"
cat >"$WORK/icecast/icecast.xml" <<XML
<icecast><limits><clients>20</clients><sources>2</sources><queue-size>524288</queue-size>
<client-timeout>30</client-timeout><header-timeout>15</header-timeout><source-timeout>10</source-timeout>
<burst-on-connect>1</burst-on-connect><burst-size>65535</burst-size></limits>
<authentication><source-password>$SOURCE_PW</source-password><admin-user>admin</admin-user>
<admin-password>$ADMIN_PW</admin-password></authentication><hostname>127.0.0.1</hostname>
<listen-socket><port>$PORT</port><bind-address>127.0.0.1</bind-address></listen-socket>
<paths><basedir>$WORK/icecast</basedir><logdir>$WORK/icecast/log</logdir><webroot>/usr/share/icecast2/web</webroot>
<adminroot>/usr/share/icecast2/admin</adminroot></paths>
<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>1</loglevel></logging>
<security><chroot>0</chroot>$OWNER</security></icecast>
XML
icecast2 -c "$WORK/icecast/icecast.xml" >/dev/null 2>&1 &
ICECAST_PID=$!
feed() {
    ffmpeg -hide_banner -loglevel error -re -f lavfi -i "sine=frequency=440:sample_rate=44100" -ac 2 \
        -c:a libmp3lame -b:a 128k -content_type audio/mpeg -ice_name "Bench Radio" -f mp3 \
        "icecast://source:$SOURCE_PW@127.0.0.1:$PORT/live.mp3" </dev/null >/dev/null 2>&1 &
    FFMPEG_PID=$!
}
# A source that connects before Icecast takes sources is turned away; it is fed again until the
# mount is listed.
for _ in $(seq 300); do
    case $(curl -s "http://127.0.0.1:$PORT/status-json.xsl") in *live.mp3*) break ;; esac
    kill -0 "$ICECAST_PID" 2>/dev/null || { echo "Icecast ended" >&2; exit 1; }
    if curl -s -o /dev/null "http://127.0.0.1:$PORT/status-json.xsl"; then
        { [ -n "$FFMPEG_PID" ] && kill -0 "$FFMPEG_PID" 2>/dev/null; } || feed
    fi
    sleep 0.1
done
case $(curl -s "http://127.0.0.1:$PORT/status-json.xsl") in
    *live.mp3*) ;;
    *) echo "the Icecast mount did not come up" >&2; exit 1 ;;
esac
curl -s -o /dev/null -u "admin:$ADMIN_PW" \
    "http://127.0.0.1:$PORT/admin/metadata?mount=/live.mp3&mode=updinfo&song=Bench%20Artist%20-%20Bench%20Song"
sleep 3  # let the burst buffer fill

# "rss heap anon files" in kB: the main heap, every other anonymous mapping (threads' arenas and
# stacks, the toolkit's pools), and file and shared mappings.
memory_of() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / {
            name = $6
            if (name == "[heap]") kind = "heap"
            else if (name == "" || name ~ /^\[(anon|stack)/) kind = "anon"
            else kind = "files"
        }
        /^Rss:/ {rss[kind] += $2; total += $2}
        END {printf "%d %d %d %d\n", total, rss["heap"], rss["anon"], rss["files"]}' "/proc/$1/smaps"
}

largest_mappings() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / {name = ($6 == "" ? "[anon]" : $6)} /^Rss:/ {rss[name] += $2}
         END {for (n in rss) if (rss[n] >= 1024) printf "%8d kB  %s\n", rss[n], n}' \
        "/proc/$1/smaps" | sort -rn | head -25 >&2
    awk '/^[0-9a-f]+-[0-9a-f]+ / {anon = ($6 == "")} /^Rss:/ {if (anon) {n++; if ($2 >= 1024) big++}}
         END {printf "%8d anonymous mappings without a name, %d of them over 1 MiB resident\n", n, big}' \
        "/proc/$1/smaps" >&2
}

# Prints one moment's line and keeps it for the medians.
measure() {  # $1: run, $2: moment
    kill -0 "$PROGRAM_PID" 2>/dev/null || { echo "the program ended early" >&2; cat "$WORK/program.log" >&2; exit 1; }
    # shellcheck disable=SC2046 # the four figures become $3 to $6
    set -- "$1" "$2" $(memory_of "$PROGRAM_PID") "$(awk '/^VmHWM:/ {print $2}' "/proc/$PROGRAM_PID/status")"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" "$6" "$7" >>"$WORK/results"
    awk -v run="$1" -v moment="$2" -v rss="$3" -v heap="$4" -v anon="$5" -v files="$6" -v hwm="$7" 'BEGIN {
        printf "run %d, %-16s VmRSS %7.1f MiB (heap %5.1f, other anonymous %5.1f, files %5.1f), VmHWM %7.1f MiB\n",
            run, moment ":", rss / 1024, heap / 1024, anon / 1024, files / 1024, hwm / 1024}'
    if [ "${SMAPS:-0}" = 1 ]; then
        echo "-- run $1, $2: largest mappings" >&2
        largest_mappings "$PROGRAM_PID"
    fi
    # shellcheck disable=SC2086
    if [ -n "${AT_MOMENT:-}" ]; then $AT_MOMENT "$PROGRAM_PID" "$2" "$1" >&2 || true; fi
}

mpris() {  # $1: method of org.mpris.MediaPlayer2.Player
    gdbus call --session --dest org.mpris.MediaPlayer2.tolvane --object-path /org/mpris/MediaPlayer2 \
        --method "org.mpris.MediaPlayer2.Player.$1" >/dev/null
}

playback_status() {
    gdbus call --session --dest org.mpris.MediaPlayer2.tolvane --object-path /org/mpris/MediaPlayer2 \
        --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus 2>/dev/null |
        sed -n "s/.*'\([A-Za-z]*\)'.*/\1/p"
}

# Whether the program plays into the sound server: MPRIS says so and its stream has reached the output.
sounding() {
    [ "$(playback_status)" = Playing ] && [ -n "$(pactl list sink-inputs short 2>/dev/null)" ]
}

# The program itself, below dbus-run-session and any wrapper.
find_program() {  # $1: pid of dbus-run-session
    cat /proc/[0-9]*/stat 2>/dev/null | awk -v session="$1" '
        {
            # The name may hold spaces; the fields after it are counted from its closing bracket.
            close_at = index($0, ") ")
            name = substr($0, index($0, "(") + 1, close_at - index($0, "(") - 1)
            split(substr($0, close_at + 2), rest, " ")
            parent[$1] = rest[2]
            if (name == "tolvane") program[$1] = 1
        }
        END {
            for (pid in program)
                for (p = parent[pid]; p > 1; p = parent[p])
                    if (p == session) {print pid; exit}
        }'
}

# The catalog (the snapshot with the bench's stations among its own) and a library that holds the
# bench's stations as favourites.
write_catalog_and_library() {  # $1: catalog file, $2: library file
    python3 - "$SNAPSHOT" "$1" "$2" "$PORT" "${STATION_URL:-}" <<'PY'
import datetime, json, sys
snapshot, catalog_path, library_path, port, stream = sys.argv[1:6]
now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
base = "http://127.0.0.1:%s" % port
bench = [{
    "stationuuid": "00000000-0000-4000-8000-00000000000%d" % n, "name": "Bench Radio %d" % n,
    "url": "%s?station=%d" % (stream or base + "/live.mp3", n), "url_resolved": "", "homepage": base + "/",
    "favicon": "", "tags": "bench,sine", "country": "Germany",
    "countrycode": "DE", "state": "", "language": "english", "codec": "MP3", "bitrate": 128, "hls": 0,
    "lastcheckok": 1, "votes": 100 * n, "clickcount": 10, "clicktrend": 0,
} for n in range(1, 6)]
stations = json.load(open(snapshot, encoding="utf-8"))[: 10000 - len(bench)] + bench
with open(catalog_path, "w", encoding="utf-8") as out:
    json.dump({"fetched": now, "source": "directory", "stations": stations}, out, ensure_ascii=False)
library = {"collections": [], "failures": {}, "favorites": [{"added": now, "station": s} for s in bench],
           "folders": [], "hidden": [], "history": [], "recents": [], "removed": []}
with open(library_path, "w", encoding="utf-8") as out:
    json.dump(library, out)
PY
}

run_once() {  # $1: run
    RUN=$WORK/run
    rm -rf "$RUN"
    for name in data/Tolvane cache/Tolvane config run; do mkdir -p "$RUN/$name"; done
    chmod 700 "$RUN/run"
    write_catalog_and_library "$RUN/cache/Tolvane/catalog.json" "$RUN/data/Tolvane/library.json"
    rm -f "$WORK/bus"
    # The session bus's address goes to a file, so that this script can reach the program's MPRIS.
    # shellcheck disable=SC2016,SC2086 # the inner shell expands; the wrapper is split into words
    XDG_DATA_HOME=$RUN/data XDG_CACHE_HOME=$RUN/cache XDG_CONFIG_HOME=$RUN/config XDG_RUNTIME_DIR=$RUN/run \
        QT_QPA_PLATFORM=xcb TOLVANE_DIRECTORY=127.0.0.1 \
        dbus-run-session -- sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$1"; shift; exec "$@"' sh "$WORK/bus" \
        ${TOLVANE_WRAP:-} "$PROGRAM" >"$WORK/program.log" 2>&1 &
    SESSION_PID=$!
    PROGRAM_PID=""
    for _ in $(seq 100); do
        PROGRAM_PID=$(find_program "$SESSION_PID")
        [ -n "$PROGRAM_PID" ] && break
        sleep 0.1
    done
    [ -n "$PROGRAM_PID" ] || { echo "the program did not start" >&2; cat "$WORK/program.log" >&2; exit 1; }
    DBUS_SESSION_BUS_ADDRESS=$(cat "$WORK/bus")
    export DBUS_SESSION_BUS_ADDRESS
    sleep "$IDLE"
    measure "$1" idle

    mpris Next
    STARTED=0
    for _ in $(seq $((PLAY * 10))); do
        sounding && { STARTED=1; break; }
        sleep 0.1
    done
    [ "$STARTED" = 1 ] || { echo "the first station did not play" >&2; cat "$WORK/program.log" >&2; exit 1; }
    sleep "$PLAY"
    sounding || { echo "the first station stopped playing" >&2; cat "$WORK/program.log" >&2; exit 1; }
    measure "$1" playing
    mpris Stop
    sleep 1
    measure "$1" "first stop"

    PLAYED=0
    for i in $(seq "$CHANGES"); do
        mpris Next
        sleep 3
        sounding && PLAYED=$((PLAYED + 1))
        mpris Stop
        sleep 1
        if [ "$i" != "$CHANGES" ] && [ $((i % 10)) = 0 ]; then measure "$1" "$i changes"; fi
    done
    measure "$1" "$CHANGES changes"
    echo "run $1: $PLAYED of $CHANGES changes were playing after 3 s"

    kill "$PROGRAM_PID" 2>/dev/null || true
    wait "$SESSION_PID" 2>/dev/null || true
    PROGRAM_PID=""
    SESSION_PID=""
    unset DBUS_SESSION_BUS_ADDRESS
}

: >"$WORK/results"
for i in $(seq "$RUNS"); do run_once "$i"; done
echo "median of $RUNS runs, each figure on its own (MiB):"
for moment in idle playing "first stop" "$CHANGES changes"; do
    awk -F '\t' -v moment="$moment" '
        $2 == moment {n++; rss[n] = $3; heap[n] = $4; anon[n] = $5; files[n] = $6}
        function median(a,   i, j, t) {
            for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) {t = a[i]; a[i] = a[j]; a[j] = t}
            return a[int((n + 1) / 2)] / 1024
        }
        END {printf "  %-16s VmRSS %7.1f (heap %5.1f, other anonymous %5.1f, files %5.1f)\n",
            moment ":", median(rss), median(heap), median(anon), median(files)}' "$WORK/results"
done
# What the changes of station added to what the first stop left.
awk -F '\t' -v last="$CHANGES changes" '
    $2 == "first stop" {stop[$1] = $3}
    $2 == last {n++; added[n] = $3 - stop[$1]}
    END {
        for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (added[j] < added[i]) {t = added[i]; added[i] = added[j]; added[j] = t}
        printf "  %s added %.1f MiB to the first stop (median of the runs)\n", last, added[int((n + 1) / 2)] / 1024
    }' "$WORK/results"
