#!/usr/bin/env python3
"""JemClient's memory and idle CPU against FreeRDP's stock client, same session shape, one termsrv.

Both in a window of 800x600 at 24 bits on the same Xvfb display, on termsrv's "good" scenario.
Memory: VmRSS and VmHWM from /proc once the session is up (JemClient: "progress 100" in its
progress trace; xfreerdp3: termsrv has sent the desktop picture) and 2 s have passed.
Idle CPU: user + system time over the next idle seconds (nothing is sent either way).
usage: bench/client_footprint.py [build dir] [idle seconds]
"""
import os, signal, subprocess, sys, time

from benchlib import (Termsrv, Xvfb, cpu_seconds, memory_kib, of_connection, profile_env, remove, wait_for_line,
                      work_folder, write_launch_file)

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
idle = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
work = work_folder("footprint-")
server = Termsrv(build, work)


def measure(process):
    time.sleep(2.0)  # the first pictures drawn
    memory = memory_kib(process.pid)
    before = cpu_seconds(process.pid)
    time.sleep(idle)
    used = cpu_seconds(process.pid) - before
    return memory, used


try:
    display = Xvfb()
    display_env = profile_env(work, DISPLAY=display.display)
    results = {}
    try:
        trace = f"{work}/progress.log"
        client = subprocess.Popen([f"{build}/bin/JemClient", write_launch_file(f"{work}/launch.jem", server.port)],
                                  env=dict(display_env, JEM_PROGRESS_LOG=trace,
                                           JEM_ACCEPT_FINGERPRINT=server.fingerprint),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_line(trace, "progress 100")
        results["JemClient"] = measure(client)
        client.send_signal(signal.SIGTERM)
        client.wait()

        stock = subprocess.Popen(["xfreerdp3", f"/v:127.0.0.1:{server.port}", "/size:800x600", "/bpp:24",
                                  "/cert:tofu", "/audio-mode:2", "-clipboard"], env=display_env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        server.next_event("desktop_sent", of_connection(2))
        results["xfreerdp3"] = measure(stock)
        stock.terminate()
        stock.wait()
    finally:
        display.stop()
    print(f"{'client':10} {'VmRSS MiB':>10} {'VmHWM MiB':>10} {'idle CPU s':>11} (over {idle:.0f} s)")
    for name, (memory, used) in results.items():
        print(f"{name:10} {memory['VmRSS'] / 1024:10.1f} {memory['VmHWM'] / 1024:10.1f} {used:11.2f}")
    jem, stock = results["JemClient"], results["xfreerdp3"]
    print(f"ratio JemClient / xfreerdp3: VmRSS {jem[0]['VmRSS'] / stock[0]['VmRSS']:.2f}, "
          f"VmHWM {jem[0]['VmHWM'] / stock[0]['VmHWM']:.2f}")
finally:
    server.stop()
    remove(work)
