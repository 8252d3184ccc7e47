#!/usr/bin/env python3
"""Connect time of the RDP control against FreeRDP's stock client, in one run on one termsrv.

The control: Connect to the first "CSML" message (build/bench/rdp_connect).
xfreerdp (freerdp2-x11, under Xvfb): process start to the first frame, taken as the moment
termsrv has sent the desktop picture of that connection ("desktop_sent"; loopback adds no
measurable delay before the client draws it).
usage: bench/rdp_connect_ratio.py [build dir] [runs]
"""
import json, os, shutil, subprocess, sys, tempfile, time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
work = tempfile.mkdtemp(prefix="rdpbench-")
env = dict(os.environ, WLOG_LEVEL="ERROR")
bench_env = dict(env, QT_QPA_PLATFORM="offscreen")

server = subprocess.Popen([f"{build}/bin/termsrv", "--cert-dir", f"{work}/cert", "--scenario", "good"],
                          stdout=subprocess.PIPE, text=True, env=env)
events = []

def next_event(name, connection=None, deadline=20.0):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        line = server.stdout.readline()
        if not line:
            break
        if line.startswith("{"):
            event = json.loads(line)
            events.append(event)
            if event["event"] == name and connection in (None, event.get("connection")):
                return event, time.monotonic()
    raise RuntimeError(f"termsrv: no {name}")

try:
    listening, _ = next_event("listening")
    port, fingerprint = listening["port"], listening["fingerprint"]

    bench = subprocess.run([f"{build}/bench/rdp_connect", "--benchmark_format=json"], capture_output=True,
                           text=True, env=dict(bench_env, TERMSRV_PORT=str(port), TERMSRV_FINGERPRINT=fingerprint),
                           check=True)
    control_ms = json.loads(bench.stdout)["benchmarks"][0]["real_time"]

    display = subprocess.Popen(["Xvfb", ":97", "-screen", "0", "1024x768x24"], stderr=subprocess.DEVNULL)
    time.sleep(1.0)  # the X server starting; not part of any measurement
    home = f"{work}/home"
    os.makedirs(home)
    stock = []
    first_stock_connection = 11  # the control's ten runs were connections 1 to 10
    try:
        for run in range(runs):
            start = time.monotonic()
            client = subprocess.Popen(["xfreerdp", f"/v:127.0.0.1:{port}", "/size:1024x768", "/cert:tofu",
                                       "/audio-mode:2", "-clipboard"],
                                      env=dict(env, DISPLAY=":97", HOME=home),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, sent = next_event("desktop_sent", first_stock_connection + run)
            stock.append((sent - start) * 1000)
            client.terminate()
            client.wait()
    finally:
        display.terminate()
    stock_ms = sum(stock) / len(stock)
    print(f"control connect to first channel message: {control_ms:.1f} ms (mean of 10)")
    print(f"xfreerdp connect to first frame:          {stock_ms:.1f} ms (mean of {runs})")
    print(f"ratio control / xfreerdp:                 {control_ms / stock_ms:.2f}")
finally:
    server.terminate()
    server.wait()
    shutil.rmtree(work, ignore_errors=True)
