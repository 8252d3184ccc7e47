#!/usr/bin/env python3
"""Connect time of the RDP control against FreeRDP's stock client, in one run on one termsrv.

The control: Connect to the first "CSML" message (build/bench/rdp_connect).
xfreerdp3 (freerdp3-x11, under Xvfb): process start to the first frame, taken as the moment
termsrv has sent the desktop picture of that connection ("desktop_sent"; loopback adds no
measurable delay before the client draws it).
usage: bench/rdp_connect_ratio.py [build dir] [runs]
"""
import json, os, subprocess, sys, time

from benchlib import Termsrv, Xvfb, of_connection, remove, work_folder

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
work = work_folder("rdpbench-", ("home",))
env = dict(os.environ, WLOG_LEVEL="ERROR")
server = Termsrv(build, work)
try:
    bench = subprocess.run([f"{build}/bench/rdp_connect", "--benchmark_format=json"], capture_output=True,
                           text=True, check=True,
                           env=dict(env, QT_QPA_PLATFORM="offscreen", TERMSRV_PORT=str(server.port),
                                    TERMSRV_FINGERPRINT=server.fingerprint))
    control_ms = json.loads(bench.stdout)["benchmarks"][0]["real_time"]

    display = Xvfb("1024x768")
    stock = []
    first_stock_connection = 11  # the control's ten runs were connections 1 to 10
    try:
        for run in range(runs):
            start = time.monotonic()
            client = subprocess.Popen(["xfreerdp3", f"/v:127.0.0.1:{server.port}", "/size:1024x768", "/cert:tofu",
                                       "/audio-mode:2", "-clipboard"],
                                      env=dict(env, DISPLAY=display.display, HOME=f"{work}/home"),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, sent = server.next_event("desktop_sent", of_connection(first_stock_connection + run))
            stock.append((sent - start) * 1000)
            client.terminate()
            client.wait()
    finally:
        display.stop()
    stock_ms = sum(stock) / len(stock)
    print(f"control connect to first channel message: {control_ms:.1f} ms (mean of 10)")
    print(f"xfreerdp3 connect to first frame:         {stock_ms:.1f} ms (mean of {runs})")
    print(f"ratio control / xfreerdp3:                {control_ms / stock_ms:.2f}")
finally:
    server.stop()
    remove(work)
