#!/usr/bin/env python3
"""A test web site for the Veltrim installer, on loopback only.

Serves the installer's paths from a folder of setup packs:
  /SetupPacks/GetLatest.php?command=PrintInfo&CurrentVersionName=V   "size|name" of the newest pack
  /SetupPacks/GetLatest.php?CurrentVersionName=V                      the newest pack's bytes
  /SetupPacks/GetLatest.php?command=GoToHistory&...                   a small page
  /SetupPacks/PostInstall.php?command=C                               a report, recorded
  /veltrim_eula.html?lang=xx                                          veltrim_eula_xx.rtf from the folder, or a stub
  /                                                                   a home page
Every request is recorded (raw path and headers) in requests.log in the
folder and served back by /__requests.

Failure switches, set with /__control?key=value&... (and reset with
/__control?reset=1):
  info=normal|none|empty|raw      answer to the information request: the real
                                  one, no answer (connection closed), an empty
                                  body, or the text given as info_text=...
  pack=normal|none|stall|drip|short|long|badsig|cut|redirect
                                  answer to the pack request: the pack, no
                                  answer, a stall of stall_seconds after half of
                                  it, a drip of drip_bytes every drip_seconds, a
                                  body one byte short, one byte too many, one
                                  altered byte, the first cut_bytes of the pack
                                  and then a reset connection, or a redirect
                                  (redirect_status) to /SetupPacks/Packs/NAME,
                                  which serves the pack
  pack_file=NAME                  which pack of the folder to serve
  stall_seconds, drip_bytes, drip_seconds, cut_bytes, redirect_status
  announce=body|pack              the Content-Length of the short and long
                                  answers: their body's length, or the pack's
                                  (the header then disagrees with the bytes
                                  sent)
  info_status, pack_status, report_status
                                  the HTTP status of the information answer, of
                                  the pack answer (normal mode) and of the
                                  reports; the body is the usual one
The newest pack is the newest file whose name contains "VeltrimSetupPack";
when its name without extension equals the version asked about, the
information answer is "0|" (nothing newer).

Run: veltrim_site.py --root FOLDER [--port 0] [--port-file FILE] [--lifetime SECONDS] [--parent-pid PID]
The site listens on 127.0.0.1, writes its port to --port-file, and stops on
/__quit, after --lifetime seconds, or when the process --parent-pid ends.
"""

import argparse
import os
import socket
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULTS = {
    "info": "normal",
    "info_text": "",
    "pack": "normal",
    "pack_file": "",
    "stall_seconds": "15",
    "drip_bytes": "64",
    "drip_seconds": "1",
    "cut_bytes": "1000",
    "redirect_status": "302",
    "announce": "body",
    "info_status": "200",
    "pack_status": "200",
    "report_status": "200",
}


class Site:
    def __init__(self, root):
        self.root = root
        self.lock = threading.Lock()
        self.settings = dict(DEFAULTS)
        self.log_path = os.path.join(root, "requests.log")

    def setting(self, key):
        with self.lock:
            return self.settings[key]

    def record(self, line):
        with self.lock:
            with open(self.log_path, "a", encoding="latin-1") as log:
                log.write(line + "\n")

    def newest_pack(self):
        chosen = self.setting("pack_file")
        if chosen:
            path = os.path.join(self.root, os.path.basename(chosen))
            return path if os.path.isfile(path) else None
        packs = [os.path.join(self.root, name) for name in os.listdir(self.root) if "VeltrimSetupPack" in name]
        packs = [path for path in packs if os.path.isfile(path)]
        if not packs:
            return None
        return max(packs, key=lambda path: (os.path.getmtime(path), path))


class Handler(BaseHTTPRequestHandler):
    server_version = "VeltrimTestSite/1"
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        pass

    @property
    def site(self):
        return self.server.site

    def status(self, key):
        try:
            return int(self.site.setting(key))
        except ValueError:
            return 200

    def send_body(self, body, content_type="text/plain", length=None, status=200):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        raw = self.path
        agent = self.headers.get("User-Agent", "")
        accept = self.headers.get("Accept", "")
        if not raw.startswith("/__"):
            self.site.record("GET %s | agent=%s | accept=%s" % (raw, agent, accept))
        parts = urllib.parse.urlsplit(raw)
        query = dict(urllib.parse.parse_qsl(parts.query, keep_blank_values=True))
        try:
            if parts.path == "/__control":
                self.control(query)
            elif parts.path == "/__requests":
                try:
                    with open(self.site.log_path, "rb") as log:
                        self.send_body(log.read())
                except FileNotFoundError:
                    self.send_body(b"")
            elif parts.path == "/__quit":
                self.send_body(b"bye")
                threading.Thread(target=self.server.shutdown, daemon=True).start()
            elif parts.path == "/SetupPacks/GetLatest.php":
                command = query.get("command", "")
                if command == "PrintInfo":
                    self.pack_info(query.get("CurrentVersionName", ""))
                elif command == "GoToHistory":
                    self.send_body(b"<html><body>Version history</body></html>", "text/html")
                else:
                    self.pack()
            elif parts.path.startswith("/SetupPacks/Packs/"):
                self.pack_by_name(os.path.basename(parts.path))
            elif parts.path == "/SetupPacks/PostInstall.php":
                self.send_body(b"OK", status=self.status("report_status"))
            elif parts.path == "/veltrim_eula.html":
                lang = os.path.basename(query.get("lang", "pl"))
                path = os.path.join(self.site.root, "veltrim_eula_%s.rtf" % lang)
                body = open(path, "rb").read() if os.path.isfile(path) else b"{\\rtf1 Veltrim EULA}"
                self.send_body(body, "application/rtf")
            elif parts.path == "/":
                self.send_body(b"<html><body>Veltrim</body></html>", "text/html")
            else:
                self.send_error(404)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def control(self, query):
        with self.site.lock:
            if "reset" in query:
                self.site.settings = dict(DEFAULTS)
            for key, value in query.items():
                if key in DEFAULTS:
                    self.site.settings[key] = value
        self.send_body(b"OK")

    def pack_info(self, version):
        mode = self.site.setting("info")
        status = self.status("info_status")
        if mode == "none":
            self.close_connection = True
            return
        if mode == "empty":
            self.send_body(b"", status=status)
            return
        if mode == "raw":
            self.send_body(self.site.setting("info_text").encode("latin-1", "replace"), status=status)
            return
        path = self.site.newest_pack()
        if path is None:
            self.send_body(b"0|", status=status)
            return
        name = os.path.basename(path)
        if os.path.splitext(name)[0] == version:
            self.send_body(b"0|", status=status)
            return
        self.send_body(("%d|%s" % (os.path.getsize(path), name)).encode("latin-1", "replace"), status=status)

    def send_pack(self, path, status):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(os.path.getsize(path)))
        self.end_headers()
        self.wfile.flush()
        with open(path, "rb") as pack:
            self.connection.sendfile(pack)

    def pack_by_name(self, name):
        path = os.path.join(self.site.root, name)
        if "VeltrimSetupPack" not in name or not os.path.isfile(path):
            self.send_error(404)
            return
        self.send_pack(path, 200)

    def cut(self):
        # A reset instead of an orderly close: the peer sees the connection
        # fail, not end.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        os.close(self.connection.detach())
        self.close_connection = True

    def pack(self):
        mode = self.site.setting("pack")
        path = self.site.newest_pack()
        if mode == "none" or path is None:
            self.close_connection = True
            return
        size = os.path.getsize(path)
        if mode == "normal":
            self.send_pack(path, self.status("pack_status"))
            return
        if mode == "redirect":
            host = self.headers.get("Host", "127.0.0.1:%d" % self.server.server_address[1])
            self.send_response(self.status("redirect_status"))
            self.send_header("Location", "http://%s/SetupPacks/Packs/%s" % (host, urllib.parse.quote(os.path.basename(path))))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        data = open(path, "rb").read()
        announced = size if self.site.setting("announce") == "pack" else None
        if mode == "short":
            self.send_body(data[:-1], "application/octet-stream", length=announced)
        elif mode == "long":
            self.send_body(data + b"\0", "application/octet-stream", length=announced)
        elif mode == "cut":
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.wfile.write(data[: max(0, int(self.site.setting("cut_bytes")))])
            self.wfile.flush()
            self.cut()
        elif mode == "badsig":
            altered = bytearray(data)
            altered[len(altered) // 2] ^= 0x01
            self.send_body(bytes(altered), "application/octet-stream")
        elif mode == "stall":
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.wfile.write(data[: size // 2])
            self.wfile.flush()
            time.sleep(float(self.site.setting("stall_seconds")))
            self.close_connection = True
        elif mode == "drip":
            step = max(1, int(self.site.setting("drip_bytes")))
            pause = float(self.site.setting("drip_seconds"))
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            for start in range(0, size, step):
                self.wfile.write(data[start : start + step])
                self.wfile.flush()
                if start + step < size:
                    time.sleep(pause)
        else:
            self.send_error(500)


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def watch(server, parent, lifetime):
    deadline = time.monotonic() + lifetime
    while time.monotonic() < deadline:
        if parent and not alive(parent):
            break
        time.sleep(0.5)
    server.shutdown()


def main():
    parser = argparse.ArgumentParser(description="Test web site of the Veltrim installer (loopback only).")
    parser.add_argument("--root", required=True, help="folder of setup packs; requests.log is written there")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: a free one)")
    parser.add_argument("--port-file", help="file that receives the port once the site listens")
    parser.add_argument("--lifetime", type=float, default=600, help="seconds before the site stops by itself")
    parser.add_argument("--parent-pid", type=int, default=0,
                        help="stop when this (host) process ends")
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.site = Site(os.path.abspath(args.root))
    port = server.server_address[1]
    if args.port_file:
        temporary = args.port_file + ".part"
        with open(temporary, "w") as out:
            out.write("%d\n" % port)
        os.replace(temporary, args.port_file)
    else:
        print(port, flush=True)
    threading.Thread(target=watch, args=(server, args.parent_pid, args.lifetime), daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()


if __name__ == "__main__":
    sys.exit(main())
