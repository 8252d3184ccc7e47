"""The seamless road of the demo: the sample catalogue's Terminal is published from an xrdp
session (an xterm beside jem-seamless-x11, started by the tests' session program), JemAgent
launches it seamless, and the remote terminal stands on the local desktop as a window of its
own among local ones (openbox manages them all). Typed into locally, closed locally.
xrdp runs through the tests' fixture (tests/xrdp/xrdp_fixture.py) and needs what it needs:
root, the xrdp packages and the test account of scripts/setup."""

import argparse
import json
import os
import re
import shutil
import stat
import sys
import tempfile

from demo_support import Desktop, Log, StepFailed, program, start_xvfb, wait_until
from road import ROOT, Road

FIXTURE = os.path.join(ROOT, "tests/xrdp/xrdp_fixture.py")
TERMINAL = (135, 82)  # second entry of the top level: Notepad, Terminal, Office, Tools
TITLE = "Terminal"
# What the local window manager shows: remote windows carry a marker before their title.
LOCAL_TITLE = "[remote] " + TITLE
LOCAL_NAME = "^" + re.escape(LOCAL_TITLE) + "$"

# The published program: xrdpshell starts it with "-title <application id>"; the user sees
# the application's name instead, and the shell inside may not change it.
TERMINAL_PROGRAM = f"""#!/bin/sh
exec xterm -xrm 'XTerm*allowTitleOps: false' -title {TITLE} -geometry 72x16+470+110
"""


class SeamlessRoad(Road):
    def __init__(self, args):
        # Unscaled: the seamless windows at other display scales are a road of their own.
        super().__init__(argparse.Namespace(**dict(vars(args), scale=1)))
        # The fixture's folder: the session's account reads its programs and writes its logs.
        self.xrdp_dir = tempfile.mkdtemp(prefix="jem-demo-xrdp-")
        os.chmod(self.xrdp_dir, 0o755)
        self.xrdp = Log("xrdp fixture", os.path.join(self.work, "xrdp.log"))
        self.session = Log("xrdp session program", os.path.join(self.xrdp_dir, "log", "xrdpshell.log"))
        self.partner = Log("jem-seamless-x11", os.path.join(self.xrdp_dir, "log", "seamless.log"))
        self.window = None

    def all_logs(self):
        return [self.xrdp, self.session, self.partner, self.farmd, self.agent, self.progress]

    def shot(self, name):
        if self.out:
            self.desktop.screenshot(os.path.join(self.out, "seamless-" + name))

    # ---- the peers -------------------------------------------------------------------------

    def start_xrdp(self):
        terminal = os.path.join(self.work, "terminal")
        with open(terminal, "w") as f:
            f.write(TERMINAL_PROGRAM)
        os.chmod(terminal, stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
        inside = os.path.join(self.xrdp_dir, "bin")  # where the fixture copies the programs
        argv = [sys.executable, "-B", FIXTURE, "--dir", self.xrdp_dir,
                "--session-program", os.path.join(self.bin, "xrdpshell"),
                "--bin", os.path.join(self.bin, "jem-seamless-x11"), "--bin", terminal,
                "--session-env", f"JEM_XRDPSHELL_PROGRAM={inside}/terminal",
                "--session-env", f"JEM_XRDPSHELL_SEAMLESS={inside}/jem-seamless-x11",
                "--session-env", f"JEM_SEAMLESS_LOG={self.partner.path}"]
        env = self.base_env()
        env.update({k: v for k, v in os.environ.items() if k in ("JEM_XRDP_USER", "JEM_XRDP_PASSWORD")})
        self.processes.start("xrdp fixture", argv, env, self.xrdp.path)
        line = wait_until(lambda: self.xrdp.find('"event": "'), 40, "the xrdp fixture's first line", [self.xrdp])
        event = json.loads(line)
        if event["event"] != "ready":
            raise StepFailed(f"xrdp ready, not: {event.get('why') or event.get('what')}", [self.xrdp])
        self.ts_port = event["port"]
        self.fingerprint = event["fingerprint"].split(":", 1)[1]
        self.certificate = os.path.join(self.xrdp_dir, "etc", "cert.pem")
        self.account = (event["user"], self.fixture_password())
        return f"127.0.0.1:{self.ts_port}, account {event['user']}"

    @staticmethod
    def fixture_password():
        # The fixture's own reading of the account (tests/xrdp/test-user.ini and its overrides).
        sys.path.insert(0, os.path.dirname(FIXTURE))
        import xrdp_fixture  # noqa: E402
        return xrdp_fixture.test_user()[1]

    def edit_application(self, name, text):
        """Terminal (seamless as shipped) is the one published from the xrdp session: its
        server and the fixture's account."""
        if name != "APP_TERMINAL.ini":
            return text
        user, password = self.account
        lines = []
        for line in text.splitlines():
            key = line.split("=", 1)[0]
            if key == "Server_Address":
                line = f"Server_Address=127.0.0.1:{self.ts_port}"
            elif key == "Server_Name":
                line = "Server_Name=xrdp"
            elif key == "Login_User":
                line = f"Login_User={user}"
            elif key == "Login_PassWord":
                line = f"Login_PassWord={password}"
            elif key == "Login_domain":
                line = "Login_domain="
            lines.append(line)
        return "\n".join(lines) + "\n"

    def start_display(self):
        if self.args.headless:
            display = start_xvfb(self.processes, self.work, "1024x768x24")
            self.desktop = Desktop(display, self.args.scale)
            self.processes.start("openbox", [program("openbox")], self.desktop.env,
                                 os.path.join(self.work, "openbox.log"))
            wait_until(lambda: self.desktop.run("wmctrl", "-m", check=False), 20, "the window manager (openbox)")
            # A plain desktop behind the windows (ImageMagick tiles the root with one colour).
            self.desktop.run("display", "-window", "root", "-size", "8x8", "xc:#4a6741", check=False)
            where = f"Xvfb {display} with openbox"
        else:
            self.desktop = Desktop(os.environ["DISPLAY"], self.args.scale)
            where = f"display {os.environ['DISPLAY']}"
        self.processes.start("xclock", [program("xclock"), "-geometry", "170x170+820+560"], self.desktop.env,
                             os.path.join(self.work, "xclock.log"))
        self.desktop.wait_window("the local clock (xclock)", "--class", "xclock")
        return where + " and a local xclock"

    # ---- the road --------------------------------------------------------------------------

    def launch_terminal(self):
        self.desktop.click(self.agent_window, *TERMINAL, double=True)
        self.farmd.wait("CMD=GETApplication", "AppID=APP_TERMINAL", what="farmd: the launch request of APP_TERMINAL")
        self.agent.wait("APP_TERMINAL.jem client started: true", what="the agent starting JemClient")
        self.session.wait('"event":"start_command"', what="the session program: the start command", timeout=30)
        self.session.wait('"event":"seamless_started"', '"ok":true', what="jem-seamless-x11 started in the session")
        self.partner.wait("received type 0x81", what="jem-seamless-x11: the client's hello")
        return "seamless, through xrdp"

    def terminal_shown(self):
        self.window = self.desktop.wait_window("the remote terminal as a local window", "--name", LOCAL_NAME,
                                               logs=[self.partner, self.progress])
        x, y, w, h = wait_until(lambda: self.desktop.geometry(self.window), 10, "the local window's place")
        # The session's pixels: xterm's white, not the black of a window with no picture.
        wait_until(lambda: self.desktop.pixel(x + w // 2, y + h // 2) == "#ffffff", 20,
                   "the remote terminal's pixels in its local window", [self.partner, self.progress])
        listed = self.window_list()
        for title in (LOCAL_TITLE, "xclock"):
            if not any(line.endswith(" " + title) for line in listed):
                raise StepFailed(f"wmctrl -l listing {title}: {listed}")
        return f"{w}x{h}+{x}+{y}, listed by wmctrl beside xclock"

    def window_list(self):
        return self.desktop.run("wmctrl", "-l").splitlines()

    def type_into_terminal(self):
        typed = os.path.join(self.xrdp_dir, "log", "typed.txt")
        self.desktop.xdotool("windowactivate", "--sync", self.window, check=False)
        self.desktop.xdotool("type", "--delay", "20", f"echo Typed on the local keyboard | tee {typed}")
        self.desktop.xdotool("key", "Return")
        wait_until(lambda: "Typed on the local keyboard" in Log("typed", typed).text(), 20,
                   "the line typed locally, written by the remote shell", [self.partner, self.session])
        self.shot("terminal.png")
        if self.out:
            with open(os.path.join(self.out, "seamless-windows.txt"), "w") as f:
                f.write("\n".join(self.window_list()) + "\n")
        return "the remote shell ran it"

    def close_terminal(self):
        self.desktop.run("wmctrl", "-c", LOCAL_TITLE)
        self.partner.wait("received type 0x84", what="jem-seamless-x11: the client's close request")
        wait_until(lambda: not self.desktop.windows("--name", LOCAL_NAME), 20, "the local window gone",
                   [self.partner, self.progress])
        return "the remote xterm ended, its local window went"

    def run(self):
        if self.out:
            os.makedirs(self.out, exist_ok=True)
        steps = [
            ("xrdp listens, Terminal published from its sessions", self.start_xrdp),
            ("farmd serves the sample catalogue, Terminal on xrdp", self.start_farmd),
            ("fresh profile, xrdp's certificate in its known-hosts store", self.make_profile),
            ("desktop with a window manager", self.start_display),
            ("agent logged in to farmd", self.agent_logs_in),
            ("Terminal launched seamless: JemClient connects to xrdp", self.launch_terminal),
            ("the remote terminal is a local window among local ones", self.terminal_shown),
            ("keys typed into the local window reach the remote shell", self.type_into_terminal),
            ("closed locally: the remote program ends", self.close_terminal),
            ("agent ended", self.agent_ends),
        ]
        for text, action in steps:
            self.step(text, action)

    def cleanup(self, failed=False):
        clean = super().cleanup(failed)
        if self.args.keep_logs or failed:
            print(f"xrdp's folder kept in {self.xrdp_dir}")
        else:
            shutil.rmtree(self.xrdp_dir, ignore_errors=True)
        return clean

