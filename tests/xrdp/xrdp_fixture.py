#!/usr/bin/env python3
"""Runs xrdp and xrdp-sesman on a loopback port with the project's own configuration.

Everything lives in one folder (a new temporary one unless --dir names it): the
configuration (config/xrdp.ini.in and config/sesman.ini.in filled in), a fresh key and
certificate, logs, and bin/ with the program the client's start command names. The two
daemons run in private mount and process namespaces: the folder's etc/ stands in for
/etc/xrdp and its run/ for /run, so the machine's own xrdp set-up, pid files and sockets are
never touched, and ending the fixture ends every process of its sessions.

Standard output carries JSON lines: {"event": "ready", ...} once both daemons listen,
{"event": "unavailable", "why": ...} (exit status 77) when the machine cannot run it.
The fixture stops on SIGTERM or SIGINT (Ctrl-C). Needs root (sesman logs users on).
"""

import argparse
import configparser
import json
import os
import pwd
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_ETC = "/etc/xrdp"
XRDP = "/usr/sbin/xrdp"
SESMAN = "/usr/sbin/xrdp-sesman"
XORG_DRIVER = "/usr/lib/xorg/modules/drivers/xrdpdev_drv.so"
# The name the client's start command begins with; the session's PATH leads to it.
START_PROGRAM = "JemShell.exe"
UNAVAILABLE = 77


def emit(event, **fields):
    fields["event"] = event
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


def test_user():
    """The test account: tests/xrdp/test-user.ini, or JEM_XRDP_USER / JEM_XRDP_PASSWORD."""
    ini = configparser.ConfigParser()
    ini.read(os.path.join(HERE, "test-user.ini"))
    name = os.environ.get("JEM_XRDP_USER") or ini.get("TestUser", "Name", fallback="")
    password = os.environ.get("JEM_XRDP_PASSWORD") or ini.get("TestUser", "Password", fallback="")
    return name, password


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def free_display_offset(port):
    """A display number no X server uses; spread by port so parallel fixtures differ."""
    start = 40 + port % 400
    for n in range(start, start + 200):
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return n
    return start


def why_unavailable(user):
    if os.geteuid() != 0:
        return "needs root: xrdp-sesman logs users on"
    for path in (XRDP, SESMAN, XORG_DRIVER, shutil.which("unshare") or "/nonexistent"):
        if not os.path.exists(path):
            return f"missing {path} (scripts/setup installs xrdp, xorgxrdp, util-linux)"
    try:
        pwd.getpwnam(user)
    except KeyError:
        return f"no account {user} (scripts/setup creates it)"
    probe = subprocess.run(["unshare", "--mount", "--pid", "--fork", "true"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        return "cannot make mount and process namespaces (unshare)"
    return None


def fill(template, values):
    with open(os.path.join(HERE, "config", template)) as f:
        text = f.read()
    for key, value in values.items():
        text = text.replace(f"@{key}@", value)
    return text


def write(path, text, mode):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def prepare(folder, args, user):
    """Fills the folder; returns the values the ready line reports."""
    etc, run, log, bin_dir = (os.path.join(folder, d) for d in ("etc", "run", "log", "bin"))
    shutil.copytree(SYSTEM_ETC, etc, symlinks=False, dirs_exist_ok=True,
                    ignore=shutil.ignore_patterns("*.pem", "rsakeys.ini", "xrdp.ini", "sesman.ini"))
    for d in (run, os.path.join(run, "xrdp"), log, bin_dir):
        os.makedirs(d, exist_ok=True)
    os.chmod(run, 0o755)
    # The session (the test user) writes its own records into log/.
    account = pwd.getpwnam(user)
    os.chown(log, account.pw_uid, account.pw_gid)
    os.chmod(log, 0o755)

    port = args.port or free_port()
    sesman_port = free_port()
    offset = free_display_offset(port)
    session_vars = [f"JEM_XRDP_LOG_DIR={log}"] + list(args.session_env or [])
    values = {"PORT": str(port), "SESMAN_PORT": str(sesman_port), "ETC": etc, "LOG": log,
              "BIN": bin_dir, "DISPLAY_OFFSET": str(offset),
              "SESSION_VARIABLES": "\n".join(session_vars)}
    write(os.path.join(etc, "xrdp.ini"), fill("xrdp.ini.in", values), 0o644)
    write(os.path.join(etc, "sesman.ini"), fill("sesman.ini.in", values), 0o644)
    write(os.path.join(etc, "reconnectwm.sh"), fill("reconnectwm.sh", {}), 0o755)

    # A key and certificate of this run only; the client is told the fingerprint.
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "7",
                    "-subj", "/CN=127.0.0.1", "-keyout", os.path.join(etc, "key.pem"),
                    "-out", os.path.join(etc, "cert.pem")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.chmod(os.path.join(etc, "key.pem"), 0o600)
    subprocess.run(["xrdp-keygen", "xrdp", os.path.join(etc, "rsakeys.ini")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.chmod(os.path.join(etc, "rsakeys.ini"), 0o600)
    fingerprint = subprocess.run(
        ["openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", os.path.join(etc, "cert.pem")],
        check=True, capture_output=True, text=True).stdout.strip().split("=", 1)[1]

    # xrdp runs the start command through /bin/sh -c: its first word must be on the PATH.
    # The programs are copied: the test account may not reach into the build tree (under /root).
    if args.session_program:
        program = os.path.join(bin_dir, os.path.basename(args.session_program))
        shutil.copy2(args.session_program, program)
        os.chmod(program, 0o755)
        write(os.path.join(bin_dir, START_PROGRAM), f'#!/bin/sh\nexec "{program}" "$@"\n', 0o755)
    for extra in args.bin or []:
        shutil.copy2(extra, bin_dir)
        os.chmod(os.path.join(bin_dir, os.path.basename(extra)), 0o755)
    return {"port": port, "sesman_port": sesman_port, "display_offset": offset, "dir": folder,
            "log_dir": log, "user": user, "home": account.pw_dir,
            "fingerprint": "sha256:" + fingerprint}


def port_open(port):
    # sesman binds its loopback address as ::1 where IPv6 is on.
    for host in ("127.0.0.1", "::1"):
        try:
            with socket.create_connection((host, port), timeout=0.2):
                return True
        except OSError:
            pass
    return False


def sesman_listens(port):
    """xrdp 0.9 has sesman on a loopback port; 0.10 on a socket under /run/xrdp (ours, here)."""
    return port_open(port) or os.path.exists("/run/xrdp/sockdir/sesman.socket")


# --- inside the namespaces: pid 1 of the fixture's own process namespace ---------------------

def inside(folder, ready):
    etc, run, log = (os.path.join(folder, d) for d in ("etc", "run", "log"))
    subprocess.run(["mount", "--bind", etc, SYSTEM_ETC], check=True)
    subprocess.run(["mount", "--bind", run, "/run"], check=True)
    # As pid 1 this process adopts every orphan of the sessions: reap them.
    signal.signal(signal.SIGCHLD, lambda *_: None)
    stopping = []
    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(s, lambda *_: stopping.append(True))

    def start(name, argv):
        out = open(os.path.join(log, name + ".out"), "w")
        return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=out)

    sesman = start("xrdp-sesman", [SESMAN, "--nodaemon", "--config", os.path.join(etc, "sesman.ini")])
    xrdp = start("xrdp", [XRDP, "--nodaemon", "--config", os.path.join(etc, "xrdp.ini")])
    announced = False
    failed = False
    deadline = time.monotonic() + 20
    while not stopping:
        for p, name in ((sesman, "xrdp-sesman"), (xrdp, "xrdp")):
            if p.poll() is not None:
                emit("failed", what=f"{name} ended with {p.returncode}", log=log)
                failed = True
                stopping.append(True)
        if not announced and not stopping:
            if sesman_listens(ready["sesman_port"]) and port_open(ready["port"]):
                emit("ready", **ready)
                announced = True
            elif time.monotonic() > deadline:
                emit("failed", what="xrdp did not listen in time", log=log)
                failed = True
                stopping.append(True)
        # The parent closing our standard input also ends the fixture.
        r, _, _ = select.select([sys.stdin], [], [], 0.1 if not announced else 0.5)
        if r and not os.read(sys.stdin.fileno(), 4096):
            stopping.append(True)
        reap()
    # Every process of this namespace: the daemons, the X servers, the sessions' programs.
    try:
        os.kill(-1, signal.SIGTERM)
    except ProcessLookupError:
        pass
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline and reap(block_slice=0.05):
        pass
    emit("stopped")
    return 1 if failed else 0


def reap(block_slice=0.0):
    """Reaps ended children; False when none is left."""
    end = time.monotonic() + block_slice
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return False
        if pid == 0:
            if time.monotonic() >= end:
                return True
            time.sleep(0.01)


# --- outside: prepares, runs the inner part, relays its lines -------------------------------

def outside(args):
    user, password = test_user()
    why = why_unavailable(user)
    if why:
        emit("unavailable", why=why)
        return UNAVAILABLE
    folder = os.path.abspath(args.dir) if args.dir else tempfile.mkdtemp(prefix="jem-xrdp-")
    os.makedirs(folder, exist_ok=True)
    os.chmod(folder, 0o755)
    ready = prepare(folder, args, user)
    with open(os.path.join(folder, "ready.json"), "w") as f:
        json.dump(ready, f)
    inner = subprocess.Popen(
        ["unshare", "--mount", "--pid", "--fork", "--mount-proc", "--propagation", "private",
         "--kill-child=SIGTERM", sys.executable, os.path.abspath(__file__), "--inside", folder],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    stopping = []
    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(s, lambda *_: stopping.append(True))
    out = inner.stdout.fileno()
    pending = b""
    stop_sent_at = None
    while True:
        if stopping and stop_sent_at is None:
            inner.stdin.close()
            stop_sent_at = time.monotonic()
        if stop_sent_at is not None and time.monotonic() - stop_sent_at > 4:
            inner.kill()  # unshare's --kill-child ends the namespace
            break
        try:
            r, _, _ = select.select([out], [], [], 0.2)
        except InterruptedError:
            continue
        if not r:
            continue
        chunk = os.read(out, 4096)
        if not chunk:
            break
        pending += chunk
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            sys.stdout.write(line.decode(errors="replace") + "\n")
            sys.stdout.flush()
    status = inner.wait()
    if not args.keep and not args.dir:
        shutil.rmtree(folder, ignore_errors=True)
    return status


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--port", type=int, default=0, help="xrdp's port (default: a free one)")
    parser.add_argument("--dir", help="the fixture's folder (default: a new temporary one, removed at the end)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    parser.add_argument("--session-program", help=f"what the session's {START_PROGRAM} runs")
    parser.add_argument("--session-env", action="append", help="NAME=VALUE for the sessions' environment")
    parser.add_argument("--bin", action="append", help="a further program for the sessions' PATH")
    parser.add_argument("--inside", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inside:
        with open(os.path.join(args.inside, "ready.json")) as f:
            return inside(args.inside, json.load(f))
    return outside(args)


if __name__ == "__main__":
    sys.exit(main())
