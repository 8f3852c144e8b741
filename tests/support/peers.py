#!/usr/bin/env python3
"""Small loopback servers that the player's integration tests talk to.

usage: peers.py [--tls CERT KEY] MODE ...
       peers.py icy MP3_FILE METAINT HEX_BLOCK[,HEX_BLOCK...]
                                                 an ICY stream looping MP3_FILE, its metadata
                                                 blocks holding the bytes of each HEX_BLOCK in turn
       peers.py silent                           200 audio/mpeg headers, then nothing
       peers.py html                             a web page instead of audio
       peers.py status CODE                      an empty answer with that status
       peers.py redirect                         302 Found, sending every request on to itself
       peers.py id3bomb MP3_FILE [MB [PAUSE]]    MP3_FILE looped behind an ID3 tag of MB megabytes
                                                 (256, the most a header can claim, by default),
                                                 all of which follow as padding; with PAUSE, the
                                                 audio follows the tag PAUSE seconds later
       peers.py stall PORT FIRST PERIOD HOLD [END close|reset]
                                                 a proxy to 127.0.0.1:PORT that holds the answer
                                                 back for HOLD seconds, FIRST seconds after the
                                                 request and then every PERIOD seconds; what
                                                 the server sent meanwhile follows at once.
                                                 With END, the answer ends END seconds after the
                                                 request: closed, or broken off (a reset) with
                                                 every later request answered 503
       peers.py dropout PORT AT AWAY             a proxy to 127.0.0.1:PORT that, AT seconds after
                                                 its first request, drops every listener and stops
                                                 listening for AWAY seconds (for good when AWAY is
                                                 negative), then listens on its port again

Binds 127.0.0.1 on a free port, prints "PORT <n>" once listening, and serves until killed.
"""
import socket
import ssl
import struct
import sys
import threading
import time


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    return data.decode("latin-1")


def serve_icy(conn, audio, metaint, blocks):
    request = read_request(conn)
    if request is None:
        return
    wants_meta = "icy-metadata: 1" in request.lower()
    head = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: Test Radio\r\n"
    if wants_meta:
        head += "icy-metaint: %d\r\n" % metaint
    conn.sendall((head + "\r\n").encode("latin-1"))
    metas = []
    for block in blocks:
        padded = block + b"\0" * ((16 - len(block) % 16) % 16)
        metas.append(bytes([len(padded) // 16]) + padded)
    pos = 0
    turn = 0
    while True:
        piece = b""
        while len(piece) < metaint:
            take = min(metaint - len(piece), len(audio) - pos)
            piece += audio[pos:pos + take]
            pos = (pos + take) % len(audio)
        meta = metas[turn % len(metas)]
        turn += 1
        conn.sendall(piece + meta if wants_meta else piece)


def serve_silent(conn):
    if read_request(conn) is None:
        return
    conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n")
    time.sleep(3600)


def serve_html(conn):
    if read_request(conn) is None:
        return
    body = b"<!DOCTYPE html><html><head><title>Radio</title></head><body>" + b"<p>Listen live!</p>" * 200 + b"</body></html>"
    conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n" % len(body) + body)


def serve_status(conn, code):
    if read_request(conn) is None:
        return
    conn.sendall(b"HTTP/1.0 %d Whatever\r\nContent-Length: 0\r\n\r\n" % code)


def serve_redirect(conn):
    request = read_request(conn)
    if request is None:
        return
    path = request.split(" ")[1] if request.count(" ") >= 2 else "/"
    conn.sendall(b"HTTP/1.0 302 Found\r\nLocation: %s\r\nContent-Length: 0\r\n\r\n" % path.encode("latin-1"))


def serve_id3bomb(conn, audio, megabytes, pause):
    if read_request(conn) is None:
        return
    conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n")
    size = min(megabytes << 20, 0x0FFFFFFF)
    synchsafe = bytes((size >> shift) & 0x7F for shift in (21, 14, 7, 0))
    conn.sendall(b"ID3\x04\x00\x00" + synchsafe)
    padding = b"\0" * (1 << 20)
    sent = 0
    while sent < size:
        piece = padding[:min(len(padding), size - sent)]
        conn.sendall(piece)
        sent += len(piece)
    time.sleep(pause)
    while True:
        conn.sendall(audio)


def serve_stall(conn, port, first, period, hold, end, ending):
    request = read_request(conn)
    if request is None:
        return
    if ending == "reset" and broken.is_set():
        conn.sendall(b"HTTP/1.0 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n")
        return
    upstream = socket.create_connection(("127.0.0.1", port))
    try:
        upstream.sendall(request.encode("latin-1"))
        start = time.monotonic()
        while end is None or time.monotonic() - start < end:
            # While held, nothing is read: the server's data waits in its queue and the sockets.
            elapsed = time.monotonic() - start
            since = elapsed - first
            if since >= 0 and since % period < hold:
                time.sleep(min(hold - since % period, end - elapsed) if end is not None else hold - since % period)
                continue
            data = upstream.recv(65536)
            if not data:
                return
            conn.sendall(data)
        if ending == "reset":
            broken.set()
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    finally:
        upstream.close()


broken = threading.Event()


class Dropout:
    """Drops its listeners and goes away for a while, as a station's server does when it restarts."""

    def __init__(self, port, at, away):
        self.port, self.at, self.away = port, at, away
        self.lock = threading.Lock()
        self.listeners = set()
        self.first = None
        self.server = None

    def serve(self, conn):
        request = read_request(conn)
        if request is None:
            return
        with self.lock:
            if self.first is None:
                self.first = time.monotonic()
                threading.Thread(target=self.drop, daemon=True).start()
            self.listeners.add(conn)
        upstream = socket.create_connection(("127.0.0.1", self.port))
        try:
            upstream.sendall(request.encode("latin-1"))
            while True:
                data = upstream.recv(65536)
                if not data:
                    return
                conn.sendall(data)
        finally:
            upstream.close()
            with self.lock:
                self.listeners.discard(conn)

    def drop(self):
        time.sleep(self.at)
        with self.lock:
            server, self.server = self.server, None
            for conn in self.listeners:
                try:
                    conn.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        server.close()
        if self.away >= 0:
            time.sleep(self.away)
            with self.lock:
                self.server = listen(self.own)


def listen(port):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(16)
    # A socket closed by another thread does not wake one waiting on it.
    server.settimeout(0.2)
    return server


def main():
    args = sys.argv[1:]
    tls = None
    if args[0] == "--tls":
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args[1], args[2])
        args = args[3:]
    sys.argv = [sys.argv[0]] + args
    mode = sys.argv[1]
    server = listen(0)
    print("PORT %d" % server.getsockname()[1], flush=True)
    dropout = None
    if mode == "icy":
        with open(sys.argv[2], "rb") as f:
            audio = f.read()
        blocks = [bytes.fromhex(block) for block in sys.argv[4].split(",")]
        handler = lambda c: serve_icy(c, audio, int(sys.argv[3]), blocks)
    elif mode == "id3bomb":
        with open(sys.argv[2], "rb") as f:
            audio = f.read()
        megabytes = int(sys.argv[3]) if len(sys.argv) > 3 else 256
        pause = float(sys.argv[4]) if len(sys.argv) > 4 else 0
        handler = lambda c: serve_id3bomb(c, audio, megabytes, pause)
    elif mode == "stall":
        port, first, period, hold = int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
        end = float(sys.argv[6]) if len(sys.argv) > 6 else None
        ending = sys.argv[7] if len(sys.argv) > 7 else "close"
        handler = lambda c: serve_stall(c, port, first, period, hold, end, ending)
    elif mode == "dropout":
        dropout = Dropout(int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]))
        dropout.server = server
        dropout.own = server.getsockname()[1]
        handler = dropout.serve
    elif mode == "silent":
        handler = serve_silent
    elif mode == "html":
        handler = serve_html
    elif mode == "status":
        handler = lambda c: serve_status(c, int(sys.argv[2]))
    elif mode == "redirect":
        handler = serve_redirect
    else:
        sys.exit("unknown mode " + mode)

    def run(conn):
        try:
            if tls is not None:
                conn = tls.wrap_socket(conn, server_side=True)
            handler(conn)
        except (OSError, ssl.SSLError):
            pass
        finally:
            conn.close()

    while True:
        if dropout is not None:
            with dropout.lock:
                server = dropout.server
            if server is None:
                time.sleep(0.05)
                continue
        try:
            conn, _ = server.accept()
        except OSError:
            continue
        threading.Thread(target=run, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
