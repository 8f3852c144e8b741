#!/bin/sh
# Measures how fast a live stream starts: Player.start to audio at the sink (player_startup_bench),
# a playbin with GStreamer's default buffering in the same process, and gst-launch-1.0 playbin as a
# separate program, on a local Icecast MP3 mount (128 kbit/s) without and with Icecast's burst on
# connect, and the first start of a fresh process on that mount and on an AAC one (ADTS, 96 kbit/s). Also the delay from an Icecast title update to the player's onSong, and Player.start to
# continuous sound (no gap over 50 ms for 5 s) at the output of a private PulseAudio, at its default
# latency and while another client holds it at 10 ms.
#
# usage: bench/player_startup.sh [BUILD_DIR]     (default: build)
set -eu
BUILD=${1:-build}
BENCH=$BUILD/bin/player_startup_bench
[ -x "$BENCH" ] || { echo "build the player_startup_bench target first" >&2; exit 1; }
RUNS=7
WORK=$(mktemp -d)
ICECAST_PID=""
FFMPEG_PID=""
FFMPEG_AAC_PID=""
PULSE_PID=""
cleanup() {
    [ -n "$FFMPEG_PID" ] && kill "$FFMPEG_PID" 2>/dev/null || true
    [ -n "$FFMPEG_AAC_PID" ] && kill "$FFMPEG_AAC_PID" 2>/dev/null || true
    [ -n "$ICECAST_PID" ] && kill "$ICECAST_PID" 2>/dev/null || true
    [ -n "$PULSE_PID" ] && kill "$PULSE_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
ADMIN_PW=bench-admin
SOURCE_PW=bench-source

start_icecast() {  # $1: burst-on-connect (0 or 1)
    mkdir -p "$WORK/log"
    chmod 777 "$WORK" "$WORK/log"
    OWNER=""
    [ "$(id -u)" = 0 ] && OWNER="<changeowner><user>nobody</user><group>nogroup</group></changeowner>"
    cat > "$WORK/icecast.xml" <<XML
<icecast><limits><clients>20</clients><sources>2</sources><queue-size>524288</queue-size>
<client-timeout>30</client-timeout><header-timeout>15</header-timeout><source-timeout>10</source-timeout>
<burst-on-connect>$1</burst-on-connect><burst-size>$(( $1 * 65535 ))</burst-size></limits>
<authentication><source-password>$SOURCE_PW</source-password><admin-user>admin</admin-user>
<admin-password>$ADMIN_PW</admin-password></authentication><hostname>127.0.0.1</hostname>
<listen-socket><port>$PORT</port><bind-address>127.0.0.1</bind-address></listen-socket>
<paths><basedir>$WORK</basedir><logdir>$WORK/log</logdir><webroot>/usr/share/icecast2/web</webroot>
<adminroot>/usr/share/icecast2/admin</adminroot></paths>
<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>1</loglevel></logging>
<security><chroot>0</chroot>$OWNER</security></icecast>
XML
    icecast2 -c "$WORK/icecast.xml" >/dev/null 2>&1 &
    ICECAST_PID=$!
    for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$PORT/status-json.xsl" && break; sleep 0.1; done
    ffmpeg -hide_banner -loglevel error -re -f lavfi -i "sine=frequency=440:sample_rate=44100" -ac 2 \
        -c:a libmp3lame -b:a 128k -content_type audio/mpeg -ice_name "Bench Radio" -f mp3 \
        "icecast://source:$SOURCE_PW@127.0.0.1:$PORT/live.mp3" </dev/null &
    FFMPEG_PID=$!
    ffmpeg -hide_banner -loglevel error -re -f lavfi -i "sine=frequency=440:sample_rate=44100" -ac 2 \
        -c:a aac -b:a 96k -content_type audio/aac -ice_name "Bench Radio AAC" -f adts \
        "icecast://source:$SOURCE_PW@127.0.0.1:$PORT/live.aac" </dev/null &
    FFMPEG_AAC_PID=$!
    for _ in $(seq 200); do
        STATUS=$(curl -s "http://127.0.0.1:$PORT/status-json.xsl")
        case $STATUS in *live.mp3*live.aac* | *live.aac*live.mp3*) break ;; esac
        sleep 0.1
    done
    curl -s -o /dev/null -u "admin:$ADMIN_PW" \
        "http://127.0.0.1:$PORT/admin/metadata?mount=/live.mp3&mode=updinfo&song=Bench%20Artist%20-%20First"
    sleep 5  # let the burst buffer fill
}

stop_icecast() {
    kill "$FFMPEG_PID" "$FFMPEG_AAC_PID" "$ICECAST_PID" 2>/dev/null || true
    wait "$FFMPEG_PID" "$FFMPEG_AAC_PID" "$ICECAST_PID" 2>/dev/null || true
    FFMPEG_PID=""
    FFMPEG_AAC_PID=""
    ICECAST_PID=""
}

# Median time from launching gst-launch-1.0 playbin to its pipeline reaching PLAYING.
gst_launch_median() {
    python3 - "$1" "$RUNS" <<'PY'
import statistics, subprocess, sys, time
url, runs = sys.argv[1], int(sys.argv[2])
times = []
for _ in range(runs):
    start = time.monotonic()
    p = subprocess.Popen(["gst-launch-1.0", "-m", "playbin", "uri=" + url, "audio-sink=fakesink sync=true",
                          "video-sink=fakesink"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    for line in p.stdout:
        if '"playbin0" (state-changed)' in line and "new-state=(GstState)playing" in line:
            times.append(time.monotonic() - start)
            break
        if time.monotonic() - start > 30:
            break
    p.kill()
    p.wait()
    time.sleep(0.3)
print("gst-launch-1.0 playbin: median %.0f ms (min %.0f, max %.0f, %d runs)" % (
    statistics.median(times) * 1000, min(times) * 1000, max(times) * 1000, len(times)))
PY
}

# Servers that cannot give a stream: the failed report should come quickly.
PEERS=$(cd "$(dirname "$0")/../tests/support" && pwd)/peers.py
peer() {  # prints the port of a new peers.py server; its pid goes to $WORK/peers
    python3 "$PEERS" "$@" > "$WORK/peer.out" 2>/dev/null &
    echo $! >> "$WORK/peers"
    for _ in $(seq 100); do grep -q PORT "$WORK/peer.out" 2>/dev/null && break; sleep 0.05; done
    sed -n 's/PORT //p' "$WORK/peer.out"
}
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$WORK/self.key" -out "$WORK/self.pem" >/dev/null 2>&1
P404=$(peer status 404)
PHTML=$(peer html)
PSILENT=$(peer silent)
PTLS=$(peer --tls "$WORK/self.pem" "$WORK/self.key" status 200)
echo "== failing starts"
TOLVANE_BENCH_FAILURES="404=http://127.0.0.1:$P404/;refused=http://127.0.0.1:$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')/;html=http://127.0.0.1:$PHTML/;self-signed tls=https://127.0.0.1:$PTLS/;silent=http://127.0.0.1:$PSILENT/" \
    "$BENCH" --benchmark_filter=StartToFailure 2>&1 | grep -E "_median|Skip|ERROR" || true
kill $(cat "$WORK/peers") 2>/dev/null || true

# A sound server of our own with one output that leads nowhere; its recording is the measurement.
mkdir -p "$WORK/pulse"
chmod 700 "$WORK/pulse"
echo "autospawn = no" > "$WORK/pulse/client.conf"
cat > "$WORK/pulse/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$WORK/pulse/native
load-module module-null-sink sink_name=speakers
set-default-sink speakers
PA
HOME="$WORK/pulse" XDG_RUNTIME_DIR="$WORK/pulse" PULSE_STATE_PATH="$WORK/pulse" PULSE_RUNTIME_PATH="$WORK/pulse" \
    pulseaudio -n -F "$WORK/pulse/default.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --log-level=error >/dev/null 2>&1 &
PULSE_PID=$!
export PULSE_CLIENTCONFIG="$WORK/pulse/client.conf"
SOUND="unix:$WORK/pulse/native"
for _ in $(seq 100); do PULSE_SERVER=$SOUND pactl info >/dev/null 2>&1 && break; sleep 0.1; done

continuous_sound() {  # $1: stream URL
    echo "start to continuous sound, default latency:"
    PULSE_SERVER=$SOUND TOLVANE_BENCH_STREAM_URL="$1" "$BENCH" --benchmark_filter=StartToContinuousAudio 2>&1 |
        grep -E "_median|_mean|_max|Skip|ERROR" || true
    echo "start to continuous sound, another client holding 10 ms:"
    PULSE_SERVER=$SOUND pacat --playback --latency-msec=10 /dev/zero &
    PACAT_PID=$!
    PULSE_SERVER=$SOUND TOLVANE_BENCH_STREAM_URL="$1" "$BENCH" --benchmark_filter=StartToContinuousAudio 2>&1 |
        grep -E "_median|_mean|_max|Skip|ERROR" || true
    kill $PACAT_PID 2>/dev/null || true
    wait $PACAT_PID 2>/dev/null || true
}

for BURST in 0 1; do
    echo "== Icecast burst-on-connect=$BURST"
    start_icecast $BURST
    TOLVANE_BENCH_STREAM_URL="http://127.0.0.1:$PORT/live.mp3" \
    TOLVANE_BENCH_ADMIN_URL="http://admin:$ADMIN_PW@127.0.0.1:$PORT/admin/metadata?mount=/live.mp3&mode=updinfo&song=" \
        "$BENCH" --benchmark_filter="-StartToContinuousAudio|afterInput:1" 2>&1 | grep -E "_median|_mean|Skip|ERROR" || true
    continuous_sound "http://127.0.0.1:$PORT/live.mp3"
    gst_launch_median "http://127.0.0.1:$PORT/live.mp3"
    # The first start of a fresh process, one process per run: with nothing before it, and after
    # the user's first click or key press.
    for MOUNT in live.mp3 live.aac; do
        for INPUT in 0 1; do
            FIRST=""
            for _ in $(seq $RUNS); do
                MS=$(TOLVANE_BENCH_STREAM_URL="http://127.0.0.1:$PORT/$MOUNT" "$BENCH" \
                    --benchmark_filter="FirstStartToAudio/afterInput:$INPUT" --benchmark_format=csv 2>/dev/null |
                    sed -n 's/^"BM_FirstStartToAudio[^,]*",[^,]*,\([^,]*\),.*/\1/p')
                FIRST="$FIRST $MS"
            done
            echo "first start of a fresh process, $MOUNT, after input $INPUT (ms):$FIRST"
        done
    done
    stop_icecast
done
