#!/usr/bin/env python3
"""How fast a remote window's move reaches its local window, against the session's own paint of it.

One run against termsrv playing the seamless partner, the client on Xvfb (no window manager):
  move:  termsrv moves the window (its "seamless_step" of the move) to the local window's
         ConfigureNotify at the new place (read from xev as it happens);
  paint: the same step to termsrv having sent the desktop picture that shows the move
         ("desktop_sent").
Goal: move <= paint + one frame (16.7 ms at 60 Hz).
usage: bench/seamless_move_ratio.py [build dir]
"""
import os, subprocess, sys, time

from benchlib import Termsrv, Xvfb, profile_env, remove, work_folder, write_launch_file

FRAME_MS = 1000.0 / 60
build = sys.argv[1] if len(sys.argv) > 1 else "build"
work = work_folder("seamlessbench-")
# The window shows; the client's activation of it (the bench focuses it) starts the move.
steps = "hello; window 1 100 100 400 300 Bench; expect 0x82 60000; move 1 420 260 400 300; wait"
server = Termsrv(build, work, "--seamless", steps)
display = Xvfb("1280x800")
client = watch = None
try:
    launch = write_launch_file(f"{work}/launch.jem", server.port, screen_full=3)
    env = profile_env(work, DISPLAY=display.display, QT_QPA_PLATFORM="xcb",
                      JEM_ACCEPT_FINGERPRINT=server.fingerprint)
    client = subprocess.Popen([f"{build}/bin/JemClient", launch], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    xenv = dict(os.environ, DISPLAY=display.display)
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", r"^\[remote\] Bench$"],
                            env=xenv, capture_output=True, text=True, timeout=60, check=True).stdout.split()[0]
    watch = subprocess.Popen(["stdbuf", "-oL", "xev", "-id", window, "-event", "structure"], env=xenv,
                             stdout=subprocess.PIPE, text=True)
    time.sleep(1.0)  # xev has selected its events; the window has been shown long enough to count
    subprocess.run(["xdotool", "windowfocus", window], env=xenv, check=True)
    step, _ = server.next_event("seamless_step", lambda e: e.get("verb") == "move", deadline=30)
    frame, _ = server.next_event("desktop_sent", deadline=30)
    moved_at = None
    while moved_at is None:
        line = watch.stdout.readline()
        if not line:
            raise RuntimeError("xev ended")
        if line.startswith("ConfigureNotify"):
            detail = watch.stdout.readline()
            if "(420,260)" in detail:
                moved_at = time.monotonic()
    start = server.at(step)
    move_ms = (moved_at - start) * 1000
    paint_ms = (server.at(frame) - start) * 1000
    print(f"remote move to local window moved:  {move_ms:.1f} ms")
    print(f"remote move to session painted:     {paint_ms:.1f} ms")
    print(f"ratio move / paint:                 {move_ms / max(paint_ms, 0.001):.2f}")
    verdict = "met" if move_ms <= paint_ms + FRAME_MS else "missed"
    print(f"goal (paint + {FRAME_MS:.1f} ms):            {verdict}")
finally:
    for p in (watch, client):
        if p:
            p.terminate()
            p.wait()
    display.stop()
    server.stop()
    remove(work)
