#!/usr/bin/env python3
"""Ends the whole program many times in the states a user quits in and times every end.

Each run has a fresh HOME (XDG folders, a private runtime folder, ALSA's null device) on a
virtual display and a private session bus of its worker's. The program is brought to a state,
sent SIGTERM (or Ctrl+Q with --quit, for the states without a conversion), and when its end
takes longer than --slow seconds every thread's stack is taken with gdb into the output folder
(--strace records chosen system calls from just before the request on). States:

  update      the update dialog open (an appcast offers a newer version with release notes)
  notice      a pinned notice shown (a message feed; the notice comes 30 s after the start)
  banner      a banner being fetched (the driver's "banner" routine; the banner comes a byte a
              second)
  converting  a conversion running (the driver's "convert-one" routine)
  start       the main window just up, the start's feeds and settings still on their way

Every run has a services configuration whose download host is a local server: the
advertisement feed, its banner, and "not found" for everything else.

--busy N runs N busy processes beside the runs. A line per run goes to the standard output and
to summary.txt in the output folder:  <state> <seconds to the end> <exit code> [stacks file].

  tests/app/e2e/ending_stress.py --build build-asan --runs 20 --busy 6 --out /tmp/endings
"""
import argparse
import http.server
import os
import random
import shutil
import signal
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

APPCAST = """<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>t</title>
<item><title>Tralume 9.0.0.0</title><sparkle:version>9.0.0.0</sparkle:version>
<link>https://127.0.0.1:1/download</link>
<description><![CDATA[<h2>What is new</h2><ul><li>Faster conversions</li><li>Fewer <b>surprises</b></li></ul>
<p>See <a href="https://127.0.0.1:1/notes">the notes</a>.</p>]]></description>
<pubDate>Mon, 14 Dec 2026 10:00:00 +0000</pubDate>
<enclosure url="https://127.0.0.1:1/tralume.zip" md5="00"/></item></channel></rss>
"""

MESSAGES = ("<messages><message><id>welcome-1</id><title>Hello from the feed</title>"
            "<content>Read this first</content></message></messages>")

AD_FEED = """<ads><group><app><placement><ad id="one" rate="1"><url>http://one.example.test/</url>
<text>One</text><bannerurl>http://127.0.0.1:%d/banner.png</bannerurl></ad></placement></app></group></ads>"""


class BannerServer:
    """The download host of the "banner" state: the advertisement feed, and its banner a byte a
    second. `asked` counts the banner's requests."""

    def __init__(self):
        owner = self
        self.asked = 0

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def log_message(self, *args):
                pass

            def do_GET(self):
                if self.path == "/app/advertisement/tralume.xml":
                    body = (AD_FEED % self.server.server_address[1]).encode()
                    self.send_response(200)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                elif self.path == "/banner.png":
                    owner.asked += 1
                    self.send_response(200)
                    self.send_header("Content-Length", "1000000")
                    self.end_headers()
                    try:
                        for _ in range(1000000):
                            self.wfile.write(b"x")
                            self.wfile.flush()
                            time.sleep(1)
                    except OSError:
                        pass
                else:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.server = Server(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]


class Worker:
    """A virtual display and a session bus, kept for all the runs of one worker."""

    def __init__(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            self.display = ":" + numbers.readline().strip()
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus_address = self.bus.stdout.readline().strip()

    def close(self):
        for process in (self.bus, self.xvfb):
            process.terminate()
            process.wait()

    def windows(self):
        result = subprocess.run(["xwininfo", "-root", "-tree"], env=dict(os.environ, DISPLAY=self.display),
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return result.stdout


def fresh_home():
    home = tempfile.mkdtemp(prefix="tralume-ending-")
    for folder in (".config", ".local/share", "run", "work"):
        os.makedirs(os.path.join(home, folder), mode=0o700)
    with open(os.path.join(home, ".asoundrc"), "w") as asound:
        asound.write("pcm.!default { type null }\n")
    return home


def wait_until(check, limit):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if check():
            return True
        time.sleep(0.2)
    return check()


def stacks(pid, path):
    with open(path, "w") as out:
        subprocess.run(["gdb", "-batch", "-p", str(pid), "-ex", "info threads", "-ex", "thread apply all bt"],
                       stdout=out, stderr=subprocess.STDOUT, timeout=120)


def one_run(args, worker, state, number, clip, banner):
    home = fresh_home()
    work = os.path.join(home, "work")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
               XDG_RUNTIME_DIR=home + "/run", DISPLAY=worker.display, QT_QPA_PLATFORM="xcb",
               QT_QUICK_BACKEND="software", DBUS_SESSION_BUS_ADDRESS=worker.bus_address,
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0:strict_string_checks=0")
    config = os.path.join(work, "services.ini")
    with open(config, "w") as f:
        f.write("[Links]\nDownload=%s\n" % banner.url())
    env["TRALUME_SERVICES_CONFIG"] = config
    report = os.path.join(work, "driver.txt")
    env["TRALUME_DRIVER_REPORT"] = report
    program = os.path.join(args.build, "app", "tralume")
    driver = os.path.join(args.build, "tests", "app", "app_program_driver")
    if state == "update":
        with open(os.path.join(work, "appcast.xml"), "w") as f:
            f.write(APPCAST)
        argv = [program, "-a", "appcast.xml"]
    elif state == "notice":
        with open(os.path.join(work, "messages.xml"), "w") as f:
            f.write(MESSAGES)
        argv = [program, "--messages", "messages.xml"]
    elif state == "banner":
        env["TRALUME_DRIVER_ROUTINE"] = "banner"
        argv = [driver]
    elif state == "start":
        argv = [program]
    else:
        env["TRALUME_DRIVER_ROUTINE"] = "convert-one"
        argv = [driver, clip]
    log_path = os.path.join(args.out, "%s-%03d.log" % (state, number))
    with open(log_path, "w") as log:
        started = time.monotonic()
        process = subprocess.Popen(argv, cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)

    def read_report():
        try:
            with open(report) as f:
                return f.read()
        except OSError:
            return ""

    asked_before = banner.asked
    if state == "update":
        ready = lambda: '"Software Update"' in worker.windows()
    elif state == "notice":
        ready = lambda: time.monotonic() - started > 33 and '"Tralume"' in worker.windows()
    elif state == "banner":
        ready = lambda: banner.asked > asked_before and "FETCHING" in read_report()
    elif state == "start":
        ready = lambda: '"Tralume"' in worker.windows()
    else:
        ready = lambda: "CONVERTING" in read_report()
    reached = wait_until(lambda: ready() or process.poll() is not None, 240) and process.poll() is None
    line = None
    if not reached:
        line = "%s not-reached %s" % (state, process.poll())
    else:
        time.sleep(random.uniform(0, args.settle))
        tracer = None
        if args.strace:
            tracer = subprocess.Popen(["strace", "-f", "-tt", "-s", "100", "-e", "trace=" + args.strace, "-o",
                                       os.path.join(args.out, "%s-%03d.strace" % (state, number)),
                                       "-p", str(process.pid)], stderr=subprocess.DEVNULL)
            time.sleep(2)  # attached to every thread
        def ask():
            if args.quit:
                subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tralume$", "windowfocus", "--sync",
                                "key", "ctrl+q"], env=dict(env), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            else:
                process.send_signal(signal.SIGTERM)
            return time.monotonic()

        asked = ask()
        stack_file = ""
        while process.poll() is None and time.monotonic() - asked < args.limit:
            # A key that a window not ready for it missed is sent again while the window stands;
            # the end is timed from the last one.
            if args.quit and time.monotonic() - asked > 5 and '"Tralume"' in worker.windows() and \
                    "IsViewable" in subprocess.run(["xwininfo", "-name", "Tralume"], env=dict(env),
                                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                                   text=True).stdout:
                asked = ask()
            if not stack_file and time.monotonic() - asked > args.slow:
                stack_file = os.path.join(args.out, "%s-%03d.stacks" % (state, number))
                stacks(process.pid, stack_file)
            time.sleep(0.05)
        took = time.monotonic() - asked
        if tracer:
            tracer.wait()
        code = process.poll()
        line = "%s %.2f %s %s" % (state, took, code if code is not None else "hung", stack_file)
    if process.poll() is None:
        process.kill()
        process.wait()
    try:
        os.killpg(process.pid, signal.SIGKILL)  # what it started (the crash handler)
    except OSError:
        pass
    shutil.rmtree(home, ignore_errors=True)
    return line


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-asan", help="the build folder with the program and the driver")
    parser.add_argument("--states", default="update,notice,banner,converting,start")
    parser.add_argument("--runs", type=int, default=10, help="runs of each state")
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--busy", type=int, default=0, help="busy processes beside the runs")
    parser.add_argument("--slow", type=float, default=3.0, help="seconds after which the stacks are taken")
    parser.add_argument("--limit", type=float, default=60.0, help="seconds after which the program is killed")
    parser.add_argument("--settle", type=float, default=0.5,
                        help="seconds in the state before the end is asked (at most; a random share of it)")
    parser.add_argument("--quit", action="store_true", help="Ctrl+Q on the main window instead of SIGTERM")
    parser.add_argument("--strace", default="", help="system calls to trace from the end's request on (strace -e trace=)")
    parser.add_argument("--out", default="/tmp/tralume-endings")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    os.makedirs(args.out, exist_ok=True)
    states = args.states.split(",")
    clip = ""
    if "converting" in states:
        clip = os.path.join(args.out, "ten minutes.mkv")
        if not os.path.exists(clip):
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=330:duration=600",
                            "-c:a", "flac", clip], check=True)
    banner = BannerServer()
    busy = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(args.busy)]
    jobs = [(state, n) for n in range(args.runs) for state in states]
    lock = threading.Lock()
    summary = open(os.path.join(args.out, "summary.txt"), "a")

    def work():
        worker = Worker()
        try:
            while True:
                with lock:
                    if not jobs:
                        return
                    state, n = jobs.pop(0)
                line = one_run(args, worker, state, n, clip, banner)
                with lock:
                    print(line, flush=True)
                    summary.write(line + "\n")
                    summary.flush()
        finally:
            worker.close()

    threads = [threading.Thread(target=work) for _ in range(args.workers)]
    try:
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        for process in busy:
            process.kill()
            process.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
