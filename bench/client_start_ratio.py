#!/usr/bin/env python3
"""JemClient's start against FreeRDP's stock client, in one run on one termsrv.

JemClient: process start to "shell started" (the session shown; the progress trace of
JEM_PROGRESS_LOG reaches "progress 100"), on a launch file this script writes.
xfreerdp3 (freerdp3-x11): process start to the first frame, taken as the moment termsrv has
sent the desktop picture of that connection ("desktop_sent"), as bench/rdp_connect_ratio.py does.
Both run on the same Xvfb display. JemClient waits 2 x 200 ms at the shell's start on purpose;
it may be slower than xfreerdp3 by that much and no more.
Each program runs `runs` times, alternating; the medians are compared.
usage: bench/client_start_ratio.py [build dir] [runs]
"""
import os, signal, statistics, subprocess, sys, time

from benchlib import Termsrv, Xvfb, of_connection, profile_env, remove, wait_for_line, work_folder, write_launch_file

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
allowance_ms = 400.0
work = work_folder("clientbench-")
server = Termsrv(build, work)
try:
    launch = write_launch_file(f"{work}/launch.jem", server.port, width=1024, height=768)
    display = Xvfb()
    display_env = profile_env(work, DISPLAY=display.display)
    connection = 0
    client_ms, stock_ms = [], []
    try:
        for run in range(runs):
            trace = f"{work}/progress-{run}.log"
            start = time.monotonic()
            client = subprocess.Popen([f"{build}/bin/JemClient", launch],
                                      env=dict(display_env, JEM_PROGRESS_LOG=trace,
                                               JEM_ACCEPT_FINGERPRINT=server.fingerprint),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            shown = wait_for_line(trace, "progress 100")
            client_ms.append((shown - start) * 1000)
            connection += 1
            server.next_event("desktop_sent", of_connection(connection))
            client.send_signal(signal.SIGTERM)
            client.wait()

            start = time.monotonic()
            stock = subprocess.Popen(["xfreerdp3", f"/v:127.0.0.1:{server.port}", "/size:1024x768", "/cert:tofu",
                                      "/audio-mode:2", "-clipboard"], env=display_env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            connection += 1
            _, sent = server.next_event("desktop_sent", of_connection(connection))
            stock_ms.append((sent - start) * 1000)
            stock.terminate()
            stock.wait()
    finally:
        display.stop()
    # Medians: one run slowed by the machine's other work does not decide the result.
    client_median = statistics.median(client_ms)
    stock_median = statistics.median(stock_ms)
    print("JemClient runs (ms):               " + " ".join(f"{t:.0f}" for t in client_ms))
    print("xfreerdp3 runs (ms):               " + " ".join(f"{t:.0f}" for t in stock_ms))
    print(f"JemClient start to shell started:  {client_median:.1f} ms (median of {runs})")
    print(f"xfreerdp3 start to first frame:    {stock_median:.1f} ms (median of {runs})")
    print(f"ratio JemClient / xfreerdp3:       {client_median / stock_median:.2f}")
    print(f"difference:                        {client_median - stock_median:.1f} ms "
          f"(allowed: {allowance_ms:.0f} ms of deliberate waits)")
    sys.exit(0 if client_median - stock_median <= allowance_ms else 1)
finally:
    server.stop()
    remove(work)
