#!/usr/bin/env python3
"""A launch handed to a running JemClient against a launch that connects, in one run on one termsrv.

Fresh: process start of the first JemClient (seamless, ShareSession) to termsrv sending its
shell the shell-started record. Shared: process start of a second JemClient for the same
account to termsrv's shell receiving the start-application record with the second App_id
from the first client. Both end points are termsrv's log timestamps (t_ms), put on this
script's clock by the "listening" line. Handed over while the running client's shell starts
again (termsrv sends shell started after each start-application): three more launches, each
started as termsrv sends that event for the one before; the slowest counts. Goal: both shared
launches at least 20 times faster.
usage: bench/share_ratio.py [build dir]
"""
import os, signal, subprocess, sys, time

from benchlib import Termsrv, profile_env, remove, wait_for_line, work_folder, write_launch_file

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
goal = 20.0
work = work_folder("sharebench-", ("config", "data", "home", "run"))
server = Termsrv(build, work)
try:
    client_env = profile_env(work, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=f"{work}/run",
                             JEM_ACCEPT_FINGERPRINT=server.fingerprint)

    def launch(name, app_id):
        return write_launch_file(f"{work}/{name}", server.port, app_id=app_id, app_name="Bench", width=1024,
                                 height=768, screen_full=3, share_session=True)

    trace = f"{work}/first.log"
    start = time.monotonic()
    first = subprocess.Popen([f"{build}/bin/JemClient", launch("first.jem", "APP_NOTEPAD")],
                             env=dict(client_env, JEM_PROGRESS_LOG=trace),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started, _ = server.next_event("shell_event_sent", lambda e: e["code"] == 0x0801)
    fresh_ms = (server.at(started) - start) * 1000
    wait_for_line(trace, "progress 100")  # the first client serves its session from here on

    start = time.monotonic()
    second = subprocess.Popen([f"{build}/bin/JemClient", launch("second.jem", "APP_WRITER")],
                              env=dict(client_env, JEM_PROGRESS_LOG=f"{work}/second.log"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    handed, _ = server.next_event("shell_command", lambda e: e["type"] == 4 and e["text"] == "APP_WRITER")
    shared_ms = (server.at(handed) - start) * 1000
    if second.wait(10) != 0:
        raise RuntimeError("the second JemClient did not end cleanly")

    # The running client answers while its shell-started steps wait.
    starting_ms = 0.0
    for n, app in enumerate(("APP_CALC", "APP_PAINT", "APP_MAIL")):
        server.next_event("shell_event_sent", lambda e: e["code"] == 0x0800)
        start = time.monotonic()
        later = subprocess.Popen([f"{build}/bin/JemClient", launch(f"later{n}.jem", app)],
                                 env=dict(client_env, JEM_PROGRESS_LOG=f"{work}/later{n}.log"),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        handed, _ = server.next_event("shell_command", lambda e: e["type"] == 4 and e["text"] == app)
        starting_ms = max(starting_ms, (server.at(handed) - start) * 1000)
        if later.wait(10) != 0:
            raise RuntimeError("a later JemClient did not end cleanly")
    first.send_signal(signal.SIGTERM)
    first.wait()

    ratio = fresh_ms / max(shared_ms, starting_ms)
    print(f"fresh launch, start to shell started:          {fresh_ms:.1f} ms")
    print(f"shared launch, start to start-application:     {shared_ms:.1f} ms")
    print(f"same while the running shell starts (slowest): {starting_ms:.1f} ms")
    print(f"ratio fresh / slower shared:                   {ratio:.1f} (goal: at least {goal:.0f})")
    sys.exit(0 if ratio >= goal else 1)
finally:
    server.stop()
    remove(work)
