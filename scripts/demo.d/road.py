#!/usr/bin/env python3
"""The road of one launch, for real on this machine: farmd serves the sample catalogue,
termsrv is the terminal server, JemAgent logs in and launches Writer from the Office folder,
JemClient connects and shows the session with its bar, Spreadsheet (same account) goes to the
running session, and the session bar logs off. Every step is checked in the peers' own logs.
After it, the seamless road (seamless_road.py) runs the same way against xrdp.
Usage: see scripts/demo --help."""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_support import Desktop, Log, Processes, StepFailed, program, start_xvfb, wait_until  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Where the entries sit in the agent's catalogue view (icon grid), relative to its window.
OFFICE_FOLDER = (219, 82)  # third entry of the top level: Notepad, Terminal, Office, Tools
WRITER = (51, 82)  # first entry of the Office folder
SPREADSHEET = (135, 82)  # second entry of the Office folder
BAR_GREY = "#585858"  # the session bar's background

# The shell pauses after its check so the progress window can be seen mid-launch.
SHELL = "event 0x1000 0; sleep 1500; event 0x2000 0; event 0x4000 0; event 0x0801 0; wait"


class Road:
    def __init__(self, args):
        self.args = args
        self.bin = os.path.join(args.build_dir, "bin")
        self.out = args.out
        self.work = tempfile.mkdtemp(prefix="jem-demo-")
        self.processes = Processes(uuid.uuid4().hex)
        self.started = time.monotonic()
        self.farmd = Log("farmd", os.path.join(self.work, "farmd.log"))
        self.termsrv = Log("termsrv", os.path.join(self.work, "termsrv.log"))
        self.agent = Log("JemAgent (and JemClient)", os.path.join(self.work, "agent.log"))
        self.progress = Log("JemClient progress", os.path.join(self.work, "progress.log"))
        self.desktop = None
        self.agent_proc = None
        self.agent_window = None

    # ---- reporting -------------------------------------------------------------------------

    def step(self, text, action):
        """Runs one step; prints its line with the elapsed time once it really happened."""
        if self.args.interactive:
            input(f"         next: {text} (press Enter) ")
        try:
            detail = action()
        except StepFailed as failure:
            print(f"[{time.monotonic() - self.started:5.1f}s] {text} ... FAILED", flush=True)
            print(f"  expected: {failure.expected}")
            for log in failure.logs or self.all_logs():
                print(f"  --- last lines of {log.name} ({log.path})")
                for line in log.tail():
                    print(f"  | {line[:300]}")
            raise
        suffix = f" ({detail})" if isinstance(detail, str) else ""
        print(f"[{time.monotonic() - self.started:5.1f}s] {text}{suffix} ... ok", flush=True)

    def shot(self, name):
        if self.out:
            self.desktop.screenshot(os.path.join(self.out, name))

    def all_logs(self):
        return [self.termsrv, self.farmd, self.agent, self.progress]

    # ---- the peers and the profile ---------------------------------------------------------

    def base_env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("JEM_", "QT_", "XDG_")) and k not in ("LC_ALL", "LC_MESSAGES")}
        env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", WLOG_LEVEL="ERROR")
        return env

    def start_termsrv(self):
        cert = os.path.join(self.work, "cert")
        self.processes.start("termsrv", [os.path.join(self.bin, "termsrv"), "--port", "0", "--cert-dir", cert,
                                         "--shell", SHELL], self.base_env(), self.termsrv.path)
        line = self.termsrv.wait('"event":"listening"', timeout=20)
        self.ts_port = int(re.search(r'"port":(\d+)', line).group(1))
        self.fingerprint = re.search(r'"fingerprint":"sha256:([0-9A-Fa-f:]+)"', line).group(1)
        self.certificate = os.path.join(cert, "server.crt")
        return f"127.0.0.1:{self.ts_port}"

    def edit_application(self, name, text):
        """The demo's copy of one application file of the sample catalogue: sent to this termsrv.
        Writer opens full screen and Spreadsheet seamless, both sharing the "writer" account's
        session."""
        text = re.sub(r"(?m)^Server_Address=127\.0\.0\.1:\d+", f"Server_Address=127.0.0.1:{self.ts_port}", text)
        if name == "APP_WRITER.ini":
            text = re.sub(r"(?m)^Screen_FULL=\d+", "Screen_FULL=1", text)
        if name == "APP_SHEET.ini":
            text = text.replace("[Session]\n", "[Session]\nScreen_FULL=3\n", 1)
        return text

    def start_farmd(self):
        catalogue = os.path.join(self.work, "catalogue")
        shutil.copytree(os.path.join(ROOT, "peers/farmd/sample"), catalogue)
        apps = os.path.join(catalogue, "apps")
        for name in os.listdir(apps):
            if name.endswith(".ini"):
                path = os.path.join(apps, name)
                with open(path, encoding="utf-8") as f:
                    text = self.edit_application(name, f.read())
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
        self.processes.start("farmd", [os.path.join(self.bin, "farmd"), "--catalogue", catalogue],
                             self.base_env(), self.farmd.path)
        line = self.farmd.wait("farmd listening on", timeout=20)
        self.farm_port = int(line.rsplit(":", 1)[1])
        return f"http://127.0.0.1:{self.farm_port}"

    def make_profile(self):
        """A fresh user: folders, the demo account's settings with automatic login, and the
        terminal server's certificate in the known-hosts store the client checks."""
        home = os.path.join(self.work, "profile")
        self.profile = {k: os.path.join(home, d) for k, d in
                        (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                         ("XDG_RUNTIME_DIR", "run"))}
        for path in self.profile.values():
            os.makedirs(path)
        os.makedirs(os.path.join(self.profile["HOME"], "Desktop"))
        os.chmod(self.profile["XDG_RUNTIME_DIR"], 0o700)
        settings = os.path.join(self.profile["XDG_CONFIG_HOME"], "QELClient")
        os.makedirs(settings)
        with open(os.path.join(settings, "DefaultFarm.ini"), "w") as f:
            f.write("[Farm]\nFarmProtocol=http\nFarmHost=127.0.0.1\nFarmPort=%d\nUserName=%s\nPassWord=%s\n"
                    "AutoLogin=1\n" % (self.farm_port, b"demo".hex(), b"fe01ce2a7fbac8fafaed7c982a04e229".hex()))
        # FreeRDP's certificate store: the server's certificate, one PEM file per host and port.
        store = os.path.join(self.profile["XDG_CONFIG_HOME"], "freerdp", "server")
        os.makedirs(store)
        shutil.copyfile(self.certificate, os.path.join(store, f"127.0.0.1_{self.ts_port}.pem"))
        return f"in {home}"

    def start_display(self):
        if self.args.headless:
            # A high-density screen when the programs are scaled.
            size = "1024x768x24" if self.args.scale == 1 else "2560x1600x24"
            display = start_xvfb(self.processes, self.work, size)
            self.desktop = Desktop(display, self.args.scale)
            # A notification area for the agent's tray icon.
            self.processes.start("trayer", [program("trayer"), "--edge", "top", "--align", "right", "--widthtype",
                                            "pixel", "--width", str(self.desktop.px(120)), "--height",
                                            str(self.desktop.px(28)), "--transparent", "false",
                                            "--tint", "0xd0d0d0"], self.desktop.env,
                                 os.path.join(self.work, "trayer.log"))
            self.desktop.wait_window("the notification area (trayer)", "--class", "trayer", timeout=20)
            return f"Xvfb {display} with trayer"
        self.desktop = Desktop(os.environ["DISPLAY"], self.args.scale)
        return f"display {os.environ['DISPLAY']}"

    # ---- the road --------------------------------------------------------------------------

    def agent_logs_in(self):
        env = self.base_env()
        env.update(self.profile)
        env.update(DISPLAY=self.desktop.display, QT_QPA_PLATFORM="xcb", JEM_KEYRING="file",
                   JEM_PROGRESS_LOG=self.progress.path, QT_LOGGING_RULES="jem.agent*.debug=true")
        if self.args.scale != 1:
            env.update(QT_SCALE_FACTOR=str(self.args.scale))  # the agent and the clients it starts
        self.agent_proc = self.processes.start("JemAgent", [os.path.join(self.bin, "JemAgent")], env,
                                               self.agent.path)
        self.farmd.wait("CMD=GETAUTHTYPE", what="farmd: the agent's authentication-type request")
        self.farmd.wait("CMD=GETAppList", "User=demo", what="farmd: the agent's application-list request")
        shown = self.agent.wait("catalogue shown:", what="the agent showing the catalogue")
        self.agent_window = self.desktop.wait_window("the agent's window", "--name", "^JEM ", logs=[self.agent])
        if self.args.headless:
            self.desktop.xdotool("windowmove", self.agent_window, str(self.desktop.px(40)), str(self.desktop.px(60)))
        self.shot("01-catalogue.png")
        return shown.split("catalogue shown: ", 1)[1]

    def open_folder(self):
        self.desktop.click(self.agent_window, *OFFICE_FOLDER, double=True)
        line = self.agent.wait("folder shown: FOLDER_OFFICE", what="the agent showing the Office folder")
        self.shot("02-folder.png")
        return line.split("folder shown: ", 1)[1]

    def launch_writer(self):
        self.desktop.click(self.agent_window, *WRITER, double=True)
        self.farmd.wait("CMD=GETApplication", "AppID=APP_WRITER", what="farmd: the launch request of APP_WRITER")
        self.agent.wait("APP_WRITER.jem client started: true", what="the agent starting JemClient")
        self.termsrv.wait('"event":"connected"', what="termsrv: the client's connection")
        logon = self.termsrv.wait('"event":"logon"', what="termsrv: the logon")
        if '"user":"writer"' not in logon or '"domain":"FARM"' not in logon:
            raise StepFailed("the logon of FARM\\writer", [self.termsrv])
        command = self.termsrv.wait('"event":"start_command"', what="termsrv: the remote start command")
        if '"ok":true' not in command or '"N":"APP_WRITER"' not in command:
            raise StepFailed("a well-formed start command for APP_WRITER", [self.termsrv])
        # The shell has passed its check and now waits: the progress window shows the launch.
        self.termsrv.wait('"code_hex":"0x1000"', what="termsrv: the shell's check event")
        self.progress.wait("progress-window shown", what="the client's progress window")
        self.progress.wait("status JEMReadyAuth", what="the progress window at the logon")
        self.shot("03-progress.png")
        return "logon FARM\\writer, start command for APP_WRITER"

    def session_shown(self):
        self.termsrv.wait('"event":"desktop_sent"', what="termsrv: the desktop picture sent")
        self.termsrv.wait('"code_hex":"0x0801"', what="termsrv: the shell-started event")
        self.progress.wait("session-bar created", what="the client's session bar")
        self.progress.wait("region visible", what="the session shown")
        bar = self.desktop.wait_window("the session bar on the screen", "--classname", "TfrmQELDropWindow",
                                       logs=[self.progress])
        self.bar = self.desktop.geometry(bar)
        x, y = self.bar[0] + self.desktop.px(22), self.bar[1] + self.desktop.px(10)
        wait_until(lambda: self.desktop.pixel(x, y) == BAR_GREY, 10, "the session bar painted", [self.progress])
        self.shot("04-session.png")
        return "full screen, desktop picture of termsrv"

    def open_bar_menu(self):
        x, y = self.bar[0] + self.desktop.px(9), self.bar[1] + self.desktop.px(9)
        self.desktop.xdotool("mousemove", str(x), str(y), "click", "1")

        def menu_open():
            for window in self.desktop.windows("--classname", "JemClient"):
                place = self.desktop.geometry(window)
                # At the click, give or take the pixel a fractional scale rounds away.
                if place and abs(place[0] - x) <= 1 and abs(place[1] - y) <= 1 and place[3] > 0:
                    return window
            return None

        wait_until(menu_open, 10, "the session bar's menu opened")

    def bar_menu(self):
        self.open_bar_menu()
        self.shot("05-session-bar.png")
        self.desktop.xdotool("key", "Escape")
        return "menu open"

    def launch_spreadsheet(self):
        # Above the full-screen session: a window manager activates it, a bare X server raises it.
        self.desktop.raise_over(self.agent_window, *SPREADSHEET, what="the agent's window above the session",
                                logs=[self.agent])
        self.desktop.click(self.agent_window, *SPREADSHEET, double=True)
        self.farmd.wait("CMD=GETApplication", "AppID=APP_SHEET", what="farmd: the launch request of APP_SHEET")
        self.termsrv.wait('"event":"shell_command"', '"type":4,', '"text":"APP_SHEET"',
                          what="termsrv: the shell's start-application record for APP_SHEET")
        self.agent.wait('handed "APP_SHEET" to a running client', what="the agent handing APP_SHEET over")
        self.termsrv.wait('"event":"desktop_sent"', '"also_started":["APP_SHEET"]',
                          what="termsrv: the desktop picture naming APP_SHEET")
        if self.termsrv.count('"event":"connected"') != 1:
            raise StepFailed("one connection only: the second launch shares the first session", [self.termsrv])
        self.shot("06-second-app.png")
        return "start-application record, no second connection"

    def log_off(self):
        self.open_bar_menu()
        # The menu holds the keyboard: down to "Log Off" (Show, Disconnect, Log Off) and choose it.
        self.desktop.xdotool("key", "--delay", "50", "Down", "Down", "Down", "Return")
        box = self.desktop.wait_window("the log-off confirmation box", "--name", "^Information",
                                       logs=[self.progress])
        self.shot("07-log-off.png")
        self.desktop.xdotool("windowfocus", "--sync", box)
        self.desktop.xdotool("key", "Return")  # Yes
        self.termsrv.wait('"event":"shell_command"', '"type":8,', what="termsrv: the shell's log-off record")
        self.termsrv.wait('"event":"session_end"', what="termsrv: the end of the session")
        self.progress.wait("main-form closed", what="the client closing")
        wait_until(lambda: not self.client_pids(), 20, "JemClient ending", [self.agent, self.progress])
        self.shot("08-logged-off.png")
        return "log-off record, session_end, client ended"

    def client_pids(self):
        pids = []
        for pid in self.processes.marked():
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if os.path.basename(f.read().split(b"\0")[0]) == b"JemClient":
                        pids.append(pid)
            except OSError:
                pass
        return pids

    def agent_ends(self):
        self.processes.stop(self.agent_proc, timeout=10)
        if self.agent_proc.returncode != 0:
            raise StepFailed(f"JemAgent to end with status 0, not {self.agent_proc.returncode}", [self.agent])
        return "exit status 0"

    def run(self):
        if self.out:
            os.makedirs(self.out, exist_ok=True)
        steps = [
            ("termsrv listens", self.start_termsrv),
            ("farmd serves the sample catalogue", self.start_farmd),
            ("fresh profile, termsrv's certificate in its known-hosts store", self.make_profile),
            ("desktop", self.start_display),
            ("agent logged in to farmd", self.agent_logs_in),
            ("Office folder opened", self.open_folder),
            ("Writer launched: JemClient connects, progress shown", self.launch_writer),
            ("session shown with its session bar", self.session_shown),
            ("session bar menu opened", self.bar_menu),
            ("Spreadsheet (same account) handed to the running session", self.launch_spreadsheet),
            ("logged off from the session bar", self.log_off),
            ("agent ended", self.agent_ends),
        ]
        for text, action in steps:
            self.step(text, action)

    def cleanup(self, failed=False):
        left = self.processes.stop_all()
        if left:
            print(f"processes still running: {left}", file=sys.stderr)
        if self.args.keep_logs or failed:
            print(f"logs kept in {self.work}")
        else:
            shutil.rmtree(self.work, ignore_errors=True)
        return not left


def parse(argv):
    p = argparse.ArgumentParser(prog="scripts/demo", description="Runs one launch for real (farmd, termsrv, "
                                "JemAgent, JemClient), then a seamless one against xrdp, checking every step "
                                "in their logs; see docs/demo.md.")
    p.add_argument("--headless", action="store_true", help="run under an Xvfb of its own (default without DISPLAY)")
    p.add_argument("--interactive", action="store_true", help="show the real windows, wait for Enter between steps")
    p.add_argument("--no-setup", action="store_true", help="skip scripts/setup and scripts/build")
    p.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    p.add_argument("--out", help="folder for the screenshots (default: <build dir>/demo)")
    p.add_argument("--keep-logs", action="store_true", help="keep the programs' logs and the profile")
    p.add_argument("--scale", type=float, default=1,
                   help="Qt scale factor of the agent and the client (QT_SCALE_FACTOR); headless, the screen "
                        "is then 2560x1600")
    args = p.parse_args(argv)
    if args.interactive and args.headless:
        p.error("--interactive shows the real windows: it does not go with --headless")
    if not os.environ.get("DISPLAY"):
        if args.interactive:
            p.error("--interactive needs a display (DISPLAY)")
        args.headless = True
    args.build_dir = os.path.abspath(args.build_dir)
    args.out = os.path.abspath(args.out or os.path.join(args.build_dir, "demo"))
    return args


def main(argv):
    args = parse(argv)

    def stop(signum, _frame):
        raise KeyboardInterrupt(signal.Signals(signum).name)

    from seamless_road import SeamlessRoad  # noqa: E402 (it builds on this module)

    status = 0
    for kind, title in ((Road, "the road of one launch"), (SeamlessRoad, "the seamless road (xrdp)")):
        print(f"--- {title}", flush=True)
        status = travel(kind(args), stop)
        if status:
            break
    if status == 0:
        print(f"every step happened; screenshots in {args.out}")
    return status


def travel(road, stop):
    """Runs one road and stops its programs; the exit status it comes to."""
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, stop)
    status = 0
    try:
        road.run()
    except StepFailed:
        status = 1
    except (KeyboardInterrupt, EOFError) as why:
        print(f"\ninterrupted ({why or 'SIGINT'}): stopping every program", file=sys.stderr)
        status = 130
    finally:
        # No second interruption while the programs are stopped.
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, signal.SIG_IGN)
        if not road.cleanup(failed=status == 1) and status == 0:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
