"""The third road of the demo: every application of the sample catalogue, as shipped, opened
one after the other on a desktop with a window manager (openbox), each checked to show
something a user can see: the session in a window of a usable size on the screen (or full
screen), or the session bar of a seamless one. The launch files come from farmd's own reply
to the application command, as a browser would open them; the applications point at the
demo's termsrv (their address is the only thing the demo's copy changes)."""

import os
import re
import time
import urllib.request

from demo_support import Desktop, Log, StepFailed, program, start_xvfb, wait_until
from road import Road

MINIMUM = (200, 150)  # the smallest window the client makes (client/core/WindowMode.h)
# The shell starts at once: each application is shown as soon as it can be.
SHELL = "event 0x1000 0; event 0x2000 0; event 0x4000 0; event 0x0801 0; wait"


class SampleRoad(Road):
    def __init__(self, args):
        super().__init__(args)
        self.shell = SHELL

    def shot(self, name):
        if self.out:
            self.desktop.screenshot(os.path.join(self.out, "sample-" + name))

    def start_display(self):
        if self.args.headless:
            size = "1024x768x24" if self.args.scale == 1 else "2560x1600x24"
            display = start_xvfb(self.processes, self.work, size)
            self.desktop = Desktop(display, self.args.scale)
            self.processes.start("openbox", [program("openbox"), "--sm-disable"], self.desktop.env,
                                 os.path.join(self.work, "openbox.log"))
            wait_until(lambda: self.desktop.run("wmctrl", "-m", check=False), 20, "the window manager (openbox)")
            self.desktop.run("display", "-window", "root", "-size", "8x8", "xc:#4a6741", check=False)
            return f"Xvfb {display} with openbox"
        self.desktop = Desktop(os.environ["DISPLAY"], self.args.scale)
        return f"display {os.environ['DISPLAY']}"

    def applications(self):
        """The sample's applications in the order of its folders, each once."""
        seen = []
        with open(os.path.join(self.work, "catalogue", "folders.ini"), encoding="utf-8") as f:
            for ids in re.findall(r"(?m)^Apps=(.*)$", f.read()):
                seen += [i for i in ids.split("|") if i and i not in seen]
        return seen

    def launch_text(self, app):
        """farmd's reply to the application command of the demo account: the launch file."""
        url = (f"http://127.0.0.1:{self.farm_port}/JEMAGENT.XGI?CMD=GETApplication&User=demo"
               f"&PWD=fe01ce2a7fbac8fafaed7c982a04e229&Auth_Flag=0&AuthType=0&AppID={app}")
        with urllib.request.urlopen(url, timeout=10) as reply:
            return reply.read().decode("utf-8")

    def client_env(self):
        env = self.base_env()
        env.update(self.profile)
        env.update(DISPLAY=self.desktop.display, QT_QPA_PLATFORM="xcb", JEM_PROGRESS_LOG=self.progress.path)
        if self.args.scale != 1:
            env.update(QT_SCALE_FACTOR=str(self.args.scale))
        return env

    def open_application(self, app):
        text = self.launch_text(app)
        if "[Server]" not in text:
            url = re.search(r"(?m)^URL=(.*)$", text)
            return f"a download, not a session: {url.group(1) if url else text.strip()}"
        launch = os.path.join(self.profile["XDG_CONFIG_HOME"], "QELClient", f"{app}.jem")
        with open(launch, "w", encoding="utf-8") as f:
            f.write(text)
        if os.path.exists(self.progress.path):
            os.remove(self.progress.path)
        client = self.processes.start(app, [os.path.join(self.bin, "JemClient"), launch], self.client_env(),
                                      os.path.join(self.work, f"{app}.log"))
        try:
            self.progress.wait("session-bar created", what=f"{app}: the session shown with its bar", timeout=30)
            seamless = re.search(r"(?m)^Screen_FULL=3$", text) is not None
            if seamless:  # termsrv plays no seamless partner: shown as full screen after a wait
                self.progress.wait("seamless partner missing", what=f"{app}: the session without a partner")
            shown = wait_until(lambda: self.progress.find("region visible"), 10, f"{app}: the session visible",
                               [self.progress])
            width, height = (int(v) for v in shown.rsplit(" ", 1)[1].split("x"))
            if width < self.desktop.px(MINIMUM[0]) or height < self.desktop.px(MINIMUM[1]):
                raise StepFailed(f"{app}: a session of a usable size, not {width}x{height}", [self.progress])
            window = self.session_window(app)
            self.shot(f"{app}.png")
            x, y, w, h = window
            if y < 0 or x < 0:
                raise StepFailed(f"{app}: its window on the screen, not at {x},{y}", [self.progress])
            return f"{w}x{h} at {x},{y}"
        finally:
            self.processes.stop(client, timeout=10)

    def session_window(self, app):
        """The largest visible window of the client's class: the session's."""
        def largest():
            places = [self.desktop.geometry(w) for w in self.desktop.windows("--classname", "JemClient")]
            places = [p for p in places if p and p[2] * p[3] >= MINIMUM[0] * MINIMUM[1]]
            return max(places, key=lambda p: p[2] * p[3]) if places else None
        return wait_until(largest, 10, f"{app}: the session's window on the screen", [self.progress])

    def run(self):
        if self.out:
            os.makedirs(self.out, exist_ok=True)
        steps = [
            ("termsrv listens", self.start_termsrv),
            ("farmd serves the sample catalogue as shipped", self.start_farmd),
            ("fresh profile, termsrv's certificate in its known-hosts store", self.make_profile),
            ("desktop with a window manager", self.start_display),
        ]
        for text, action in steps:
            self.step(text, action)
        for app in self.applications():
            self.step(f"{app} opened", lambda app=app: self.open_application(app))
