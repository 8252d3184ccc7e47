"""Processes, logs and the X desktop for scripts/demo (standard library only)."""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import time


class StepFailed(Exception):
    """A step did not happen: `expected` says what was awaited, `logs` which logs tell why."""

    def __init__(self, expected, logs=()):
        super().__init__(expected)
        self.expected = expected
        self.logs = logs


def wait_until(check, timeout, what, logs=()):
    """Polls `check` until it returns something true; its value, or StepFailed at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise StepFailed(what, logs)
        time.sleep(0.05)


class Log:
    """A program's output file, read again on every look (the program keeps writing it)."""

    def __init__(self, name, path):
        self.name = name
        self.path = path

    def text(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def lines(self):
        return self.text().splitlines()

    def find(self, *needles):
        """The first line holding every needle, or None."""
        for line in self.lines():
            if all(n in line for n in needles):
                return line
        return None

    def count(self, *needles):
        return sum(1 for line in self.lines() if all(n in line for n in needles))

    def wait(self, *needles, timeout=30, what=None):
        return wait_until(lambda: self.find(*needles), timeout,
                          what or f"{self.name}: a line with {' and '.join(needles)}", [self])

    def tail(self, n=15):
        return self.lines()[-n:]


class Processes:
    """Every process the demo starts, each in a process group of its own. All of them carry a
    marker in their environment, so children that left the group (the agent starts the client
    detached, in a session of its own) are found and stopped too."""

    def __init__(self, marker):
        self.marker = marker
        self.started = []  # (name, Popen)
        # Orphans of our programs (the client the agent starts detached) become our children,
        # so the demo reaps them instead of leaving zombies to init.
        PR_SET_CHILD_SUBREAPER = 36
        try:
            ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        except (OSError, AttributeError):
            pass

    def start(self, name, argv, env, log_path):
        env = dict(env, JEM_DEMO_RUN=self.marker)
        with open(log_path, "ab") as out:
            proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, start_new_session=True)
        self.started.append((name, proc))
        return proc

    def marked(self):
        """Pids of live processes whose environment holds the marker."""
        wanted = f"JEM_DEMO_RUN={self.marker}".encode()
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if wanted in f.read().split(b"\0"):
                        pids.append(int(entry))
            except OSError:
                pass
        return pids

    def stop(self, proc, timeout=5):
        """SIGTERM to the process group, SIGKILL when it does not end in time."""
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                proc.wait(timeout)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait(timeout)

    def stop_all(self):
        # Programs first, the X server and the tray last, so no program loses its display.
        for _, proc in reversed(self.started):
            self.stop(proc)
        for sig in (signal.SIGTERM, signal.SIGKILL):
            pids = self.marked()
            for pid in pids:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 3
            while self.marked() and time.monotonic() < deadline:
                time.sleep(0.05)
        # Reap what is ours so no zombie stays behind: the started ones, then adopted orphans.
        for _, proc in self.started:
            try:
                proc.wait(1)
            except subprocess.TimeoutExpired:
                pass
        while True:
            try:
                if os.waitpid(-1, os.WNOHANG)[0] == 0:
                    break
            except ChildProcessError:
                break
        return self.marked()


def program(name):
    path = shutil.which(name)
    if not path:
        raise StepFailed(f"the program {name} (scripts/setup installs it)")
    return path


class Desktop:
    """The X display the demo works on: xdotool, screenshots, windows."""

    def __init__(self, display, scale=1.0):
        self.display = display
        self.scale = scale  # the programs' Qt scale factor: the X server counts device pixels
        self.env = dict(os.environ, DISPLAY=display)

    def px(self, logical):
        """Device pixels of a length or offset the programs lay out in logical pixels."""
        return round(logical * self.scale)

    def run(self, *args, check=True):
        try:
            done = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=20)
        except subprocess.TimeoutExpired:
            raise StepFailed(f"{' '.join(args)} to finish within 20 s") from None
        if check and done.returncode != 0:
            raise StepFailed(f"{' '.join(args)} to succeed: {done.stderr.strip()}")
        return done.stdout

    def xdotool(self, *args, check=True):
        return self.run("xdotool", *args, check=check)

    def windows(self, *search):
        """Visible windows matching an xdotool search (e.g. "--name", "^JEM ")."""
        out = self.xdotool("search", "--onlyvisible", *search, check=False)
        return [w for w in out.split() if w]

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen, from the X server (xdotool's own
        reading counts a window manager's frame twice)."""
        out = self.run("xwininfo", "-id", str(window), check=False)
        keys = {"Absolute upper-left X": "X", "Absolute upper-left Y": "Y", "Width": "WIDTH", "Height": "HEIGHT"}
        values = {keys[k]: int(v) for k, v in re.findall(r"^\s*([A-Za-z -]+):\s+(-?\d+)\s*$", out, re.M) if k in keys}
        if len(values) != 4:
            return None
        return tuple(values[k] for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def wait_window(self, what, *search, timeout=30, logs=()):
        return wait_until(lambda: (self.windows(*search) or [None])[0], timeout, what, logs)

    def window_under(self, window, x, y):
        """The window that the pointer is over at a point of a window (moves the pointer there)."""
        out = self.xdotool("mousemove", "--window", window, str(self.px(x)), str(self.px(y)),
                           "getmouselocation", "--shell", check=False)
        found = re.search(r"^WINDOW=(\d+)$", out, re.M)
        return found.group(1) if found else ""

    def raise_over(self, window, x, y, what, logs=()):
        """Raises a window until it is the one under a point of it: a busy machine may map or
        raise another window (a session shown late) after the first raise."""

        def on_top():
            self.xdotool("windowactivate", "--sync", window, check=False)
            self.xdotool("windowraise", window, check=False)
            return self.window_under(window, x, y) == str(window)

        wait_until(on_top, 15, what, logs)

    def click(self, window, x, y, double=False):
        """A click (or double click) at a point of a window, through the X server's input."""
        repeat = ["--repeat", "2", "--delay", "80"] if double else []
        self.xdotool("mousemove", "--window", window, str(self.px(x)), str(self.px(y)), "click", *repeat, "1")

    def pixel(self, x, y):
        """"#rrggbb" of one point of the screen."""
        out = self.run("import", "-window", "root", "-crop", f"1x1+{x}+{y}", "txt:-", check=False)
        match = re.search(r"#([0-9A-Fa-f]{6})", out)
        return "#" + match.group(1).lower() if match else ""

    def screenshot(self, path):
        # A moment for the programs to finish painting what was just mapped or changed.
        time.sleep(0.4)
        self.run("import", "-window", "root", path)
        if not os.path.getsize(path):
            raise StepFailed(f"a screenshot in {path}")


def start_xvfb(processes, log_dir, size="1024x768x24"):
    """An X server of the demo's own: a free display number, taken when Xvfb reports it."""
    xvfb = program("Xvfb")
    first = 300 + os.getpid() % 300
    for n in range(first, first + 30):
        if os.path.exists(f"/tmp/.X{n}-lock"):
            continue
        read_end, write_end = os.pipe()
        log = os.path.join(log_dir, "xvfb.log")
        with open(log, "ab") as out:
            proc = subprocess.Popen([xvfb, f":{n}", "-displayfd", str(write_end), "-screen", "0", size,
                                     "-nolisten", "tcp", "-noreset"],
                                    env=dict(os.environ, JEM_DEMO_RUN=processes.marker),
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                    pass_fds=(write_end,), start_new_session=True)
        os.close(write_end)
        processes.started.append(("Xvfb", proc))
        with os.fdopen(read_end) as reported:
            number = reported.readline().strip()  # written once it accepts clients; empty if it died
        if number == str(n) and proc.poll() is None:
            return f":{n}"
        processes.stop(proc)
    raise StepFailed("a free X display for Xvfb", [Log("Xvfb", os.path.join(log_dir, "xvfb.log"))])
