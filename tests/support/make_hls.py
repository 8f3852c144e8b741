#!/usr/bin/env python3
"""Makes two small HLS streams whose segments announce songs in ID3 tags.

usage: make_hls.py OUTDIR

OUTDIR/ts/index.m3u8   MPEG-TS segments (AAC) with a timed-metadata stream (stream type 0x15)
                       carrying one ID3 tag per segment: TPE1 "TS Artist", TIT2 "TS Song <n>"
OUTDIR/ts-large/index.m3u8   the same, but the tag of segment 1 is padded to 300 KB
OUTDIR/aac/index.m3u8  packed-audio segments (ADTS), each opening with an ID3 tag holding the
                       transport-stream timestamp and TPE1 "Packed Artist", TIT2 "Packed Song <n>"
OUTDIR/aac-large/index.m3u8  the same, but the tag of segment 1 is padded to 1 MB
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

SEGMENTS = 3
SECONDS = 2
METADATA_PID = 0x1F0


def id3_tag(frames, padding=0):
    body = b""
    for frame_id, payload in frames:
        size = len(payload)
        synchsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
        body += frame_id + synchsafe + b"\0\0" + payload
    body += b"\0" * padding
    n = len(body)
    return b"ID3\x04\x00\x00" + bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F]) + body


def text_frame(frame_id, text):
    return (frame_id, b"\x03" + text.encode("utf-8"))


def crc32_mpeg(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else (crc << 1)
            crc &= 0xFFFFFFFF
    return crc


def packets(data):
    return [bytearray(data[i:i + 188]) for i in range(0, len(data), 188)]


def payload_offset(p):
    afc = (p[3] >> 4) & 3
    return 4 + (1 + p[4] if afc == 3 else 0)


def ts_packet(pid, payload, counter, unit_start=True):
    """One packet; the payload (at most 184 bytes) is padded with adaptation-field stuffing."""
    header = bytes([0x47, (0x40 if unit_start else 0) | (pid >> 8), pid & 0xFF])
    stuffing = 184 - len(payload)
    if stuffing == 0:
        return header + bytes([0x10 | counter]) + payload
    if stuffing == 1:
        return header + bytes([0x30 | counter, 0]) + payload
    return header + bytes([0x30 | counter, stuffing - 1, 0x00]) + b"\xff" * (stuffing - 2) + payload


def pes(tag, pts):
    pts_bytes = bytes([0x21 | ((pts >> 29) & 0x0E), (pts >> 22) & 0xFF, 0x01 | ((pts >> 14) & 0xFE),
                       (pts >> 7) & 0xFF, 0x01 | ((pts << 1) & 0xFE)])
    body = b"\x80\x80\x05" + pts_bytes + tag
    length = len(body) if len(body) <= 0xFFFF else 0  # 0: unbounded, ends at the next unit start
    return b"\x00\x00\x01\xbd" + struct.pack(">H", length) + body


def pes_packets(pid, data, counter):
    """The PES in as many packets as it needs, the first one starting the unit."""
    chunks = [data[i:i + 184] for i in range(0, len(data), 184)]
    return [ts_packet(pid, chunk, (counter + k) & 0xF, unit_start=(k == 0)) for k, chunk in enumerate(chunks)]


def first_audio_pts(data):
    for p in packets(data):
        if not p[1] & 0x40:
            continue
        pes_start = payload_offset(p)
        pes = p[pes_start:]
        if pes[:3] == b"\0\0\x01" and 0xC0 <= pes[3] <= 0xDF and pes[7] & 0x80:
            return ((pes[9] & 0x0E) << 29) | (pes[10] << 22) | ((pes[11] & 0xFE) << 14) | (pes[12] << 7) | (pes[13] >> 1)
    return 0


def add_timed_id3(path, index, padding=0):
    """The tag is timed with the first audio of its segment, as a station's encoder does."""
    data = open(path, "rb").read()
    pts = first_audio_pts(data)
    out = []
    pmt_pid = None
    for p in packets(data):
        pid = ((p[1] & 0x1F) << 8) | p[2]
        start = payload_offset(p)
        if pid == 0 and pmt_pid is None:
            section = p[start + 1 + p[start]:]
            pmt_pid = ((section[10] & 0x1F) << 8) | section[11]
        if pid == pmt_pid and p[1] & 0x40:
            pointer = p[start]
            s = start + 1 + pointer
            length = ((p[s + 1] & 0x0F) << 8) | p[s + 2]
            section = bytes(p[s:s + 3 + length - 4])  # without the CRC
            entry = bytes([0x15, 0xE0 | (METADATA_PID >> 8), METADATA_PID & 0xFF, 0xF0, 0x00])
            section = section[:1] + struct.pack(">H", 0xB000 | (length + len(entry))) + section[3:] + entry
            section += struct.pack(">I", crc32_mpeg(section))
            rest = 188 - s
            p[s:] = (section + b"\xff" * rest)[:rest]
            out.append(bytes(p))
            tag = id3_tag([text_frame(b"TPE1", "TS Artist"), text_frame(b"TIT2", "TS Song %d" % index)],
                          padding=padding)
            out.extend(pes_packets(METADATA_PID, pes(tag, pts), index))
            continue
        out.append(bytes(p))
    open(path, "wb").write(b"".join(out))


def main():
    root = sys.argv[1]
    ts_dir, aac_dir = os.path.join(root, "ts"), os.path.join(root, "aac")
    os.makedirs(ts_dir, exist_ok=True)
    os.makedirs(aac_dir, exist_ok=True)
    source = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              "sine=frequency=550:sample_rate=44100:duration=%d" % (SEGMENTS * SECONDS), "-ac", "2",
              "-c:a", "aac", "-b:a", "64k"]
    subprocess.run(source + ["-f", "hls", "-hls_time", str(SECONDS), "-hls_list_size", "0",
                             "-hls_playlist_type", "vod", "-hls_segment_filename",
                             os.path.join(ts_dir, "seg%d.ts"), os.path.join(ts_dir, "index.m3u8")], check=True)
    ts_large_dir = os.path.join(root, "ts-large")
    shutil.copytree(ts_dir, ts_large_dir, dirs_exist_ok=True)
    for name in sorted(os.listdir(ts_dir)):
        if name.endswith(".ts"):
            index = int(name[3:-3])
            add_timed_id3(os.path.join(ts_dir, name), index)
            add_timed_id3(os.path.join(ts_large_dir, name), index, padding=300 * 1024 if index == 1 else 0)

    subprocess.run(source + ["-f", "segment", "-segment_time", str(SECONDS), "-segment_format", "adts",
                             os.path.join(aac_dir, "seg%d.aac")], check=True)
    names = sorted((n for n in os.listdir(aac_dir) if n.endswith(".aac")), key=lambda n: int(n[3:-4]))
    audio = {name: open(os.path.join(aac_dir, name), "rb").read() for name in names}
    # The segmenter may end on a stub of a few bytes, which the HLS demuxer cannot tell the type of.
    for name in [n for n in names if len(audio[n]) < 1024]:
        names.remove(name)
        os.remove(os.path.join(aac_dir, name))
    for folder, large in ((aac_dir, None), (os.path.join(root, "aac-large"), 1)):
        os.makedirs(folder, exist_ok=True)
        playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:%d\n#EXT-X-MEDIA-SEQUENCE:0\n" % (SECONDS + 1)
        for i, name in enumerate(names):
            timestamp = struct.pack(">Q", 90000 * SECONDS * i)
            tag = id3_tag([(b"PRIV", b"com.apple.streaming.transportStreamTimestamp\0" + timestamp),
                           text_frame(b"TPE1", "Packed Artist"), text_frame(b"TIT2", "Packed Song %d" % i)],
                          padding=(1 << 20) if i == large else 0)
            open(os.path.join(folder, name), "wb").write(tag + audio[name])
            playlist += "#EXTINF:%.3f,\n%s\n" % (SECONDS, name)
        open(os.path.join(folder, "index.m3u8"), "w").write(playlist + "#EXT-X-ENDLIST\n")


if __name__ == "__main__":
    main()
