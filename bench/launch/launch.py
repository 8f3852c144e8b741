#!/usr/bin/env python3
"""Times start to painted station list: the program (launch_tolvane) against a plain Qt table over
the same 10,000 stations (launch_plain_table), in turn, on a private Xvfb display and session bus.
Each program prints the monotonic clock when its table is first painted and ends; the time from
just before the process is started to that print is one figure. The program's first-launch refresh
goes to a loopback stand-in for the directory (see silent_directory).

usage: bench/launch/launch.py [BUILD_DIR] [RUNS]     (defaults: build, 15)
"""
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
programs = {
    "tolvane": os.path.join(build, "bin", "launch_tolvane"),
    "plain table": os.path.join(build, "bin", "launch_plain_table"),
}
for path in programs.values():
    if not os.access(path, os.X_OK):
        sys.exit(f"build the launch_tolvane and launch_plain_table targets first ({path} is missing)")

work = tempfile.mkdtemp(prefix="tolvane-launch-")
started = []


def start(args, **kwargs):
    process = subprocess.Popen(args, **kwargs)
    started.append(process)
    return process


def silent_directory():
    """On a first launch the program refreshes its stations from the directory, and on a user's
    machine that refresh is still under way when the list is first painted. A loopback listener on
    the HTTPS port that takes connections and never answers stands in for the directory. Binding the
    port needs privileges: without them the refresh is refused at once (unless something else listens
    there), and its notice comes into the window while the list is first painted. Returns a line saying
    which."""
    listener = socket.socket()
    try:
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 443))
        listener.listen(64)
    except OSError as error:
        listener.close()
        return (f"127.0.0.1:443 cannot be taken ({error.strerror}): the refresh is refused at once unless "
                "something else listens there")
    held = []

    def hold():
        while True:
            connection, _ = listener.accept()
            held.append(connection)

    threading.Thread(target=hold, daemon=True).start()
    return "the directory takes the refresh's connection and does not answer"


try:
    directory = silent_directory()
    read_fd, write_fd = os.pipe()
    start(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1440x900x24", "-nolisten", "tcp", "-noreset"],
          pass_fds=[write_fd], stderr=subprocess.DEVNULL)
    os.close(write_fd)
    # Xvfb writes the number and the newline apart, and ends if the pipe is closed between them.
    with os.fdopen(read_fd, "rb") as numbers:
        display = numbers.readline().decode().strip()
    bus = start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL, text=True)
    bus_address = bus.stdout.readline().strip()

    # GStreamer's registry and fontconfig's cache stay warm across runs, as on a user's machine.
    cache = os.path.join(work, "cache")
    os.makedirs(cache)
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.update({"DISPLAY": ":" + display, "DBUS_SESSION_BUS_ADDRESS": bus_address,
                "XDG_CACHE_HOME": cache, "TOLVANE_DIRECTORY": "127.0.0.1"})

    def once(name):
        run = tempfile.mkdtemp(dir=work)
        for folder in ("data", "config", "run"):
            os.makedirs(os.path.join(run, folder), mode=0o700)
        shutil.rmtree(os.path.join(cache, "Tolvane"), ignore_errors=True)
        run_env = dict(env, XDG_DATA_HOME=os.path.join(run, "data"),
                       XDG_CONFIG_HOME=os.path.join(run, "config"), XDG_RUNTIME_DIR=os.path.join(run, "run"))
        begin = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        result = subprocess.run([programs[name]], env=run_env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, timeout=60)
        lines = result.stdout.split()
        if result.returncode != 0 or not lines:
            sys.exit(f"{name} ended with {result.returncode} before painting its table: {result.stderr[-2000:]}")
        return (int(lines[-1]) - begin) / 1e6

    for name in programs:  # warm-up: caches, page cache
        once(name)
    figures = {name: [] for name in programs}
    ratios = []
    for _ in range(runs):
        pair = {name: once(name) for name in programs}
        for name, ms in pair.items():
            figures[name].append(ms)
        ratios.append(pair["tolvane"] / pair["plain table"])

    print(f"start to painted table, {runs} runs each, in turn (ms): min / median / max; {directory}")
    for name, values in figures.items():
        print(f"  {name:12} {min(values):7.1f} {statistics.median(values):7.1f} {max(values):7.1f}")
    print(f"  ratio, run by run: {min(ratios):.2f} / {statistics.median(ratios):.2f} / {max(ratios):.2f}")
finally:
    for process in reversed(started):
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
    shutil.rmtree(work, ignore_errors=True)
