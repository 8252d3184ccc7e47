#!/bin/sh
# sesman runs this in the session when a client comes back to it: the session program
# (xrdpshell) tells the client its shell is there again.
display=${DISPLAY#:}
display=${display%%.*}
pidfile="$JEM_XRDP_LOG_DIR/xrdpshell-$display.pid"
[ -r "$pidfile" ] && kill -USR1 "$(cat "$pidfile")"
exit 0
