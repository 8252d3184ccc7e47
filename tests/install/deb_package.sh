#!/usr/bin/env bash
# Builds the Debian package from a build folder with cpack, checks its contents and its
# computed dependencies, and, as root with CI set, installs it and purges it again.
# Usage: deb_package.sh <build folder> [cpack [program...]], the programs the build has.
set -euo pipefail

build=$1
cpack=${2:-cpack}
shift $(($# < 2 ? $# : 2))
programs=" $* "
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The package goes to a folder of its own, so parallel runs and the build folder stay apart.
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/jem-client_*.deb)

dpkg-deb -I "$deb" >"$work/info"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/files"
field() { dpkg-deb -f "$deb" "$1"; }

[ "$(field Package)" = jem-client ] || fail "package name $(field Package)"
# Built for the release it was built on, whose library names it depends on.
if [ -r /etc/os-release ] && [ "$(. /etc/os-release && echo "$ID")" = debian ]; then
  release=deb$(. /etc/os-release && echo "$VERSION_ID")
  [[ $(field Version) == *-1~$release ]] || fail "version $(field Version) does not name $release"
fi
depends=$(field Depends)
echo "Depends: $depends"
# Computed from the linked libraries: the C library, the C++ runtime and Qt at least.
for wanted in 'libc6 (>=' 'libstdc++6' 'libqt6core6' 'libqt6widgets6' 'libsecret-1-0'; do
  grep -qF "$wanted" <<<"$depends" || fail "Depends lacks $wanted"
done
# Never the package's own plug-ins, which are inside it.
grep -qiE 'qelcsocket|qelcommclient|varnix|dobrel' <<<"$depends" && fail "Depends names a private library"
grep -q 'postinst' "$work/info" || fail "no postinst"
grep -q 'postrm' "$work/info" || fail "no postrm"

expected=(/usr/lib/jem/libQelCommClient.so /usr/lib/jem/libQelCSocket.so /usr/lib/jem/libHardWare.so
          /usr/share/jem/Resource.ini /usr/share/jem/Language/English.ini /usr/share/jem/Skin/English/banner.png
          /usr/share/mime/packages/jem.xml /usr/share/icons/hicolor/48x48/apps/jem.png)
if [[ $programs == *" JemClient "* ]]; then
  expected+=(/usr/bin/JemClient /usr/lib/jem/JemClientSession /usr/lib/jem/libVarnix.so /usr/lib/jem/libDobrel.so
             /usr/share/applications/jemclient.desktop)
fi
if [[ $programs == *" JemAgent "* ]]; then
  expected+=(/usr/bin/JemAgent /usr/share/applications/jemagent.desktop)
fi
for f in "${expected[@]}"; do
  grep -qxF "$f" "$work/files" || fail "package lacks $f"
done
grep -E '/(termsrv|farmd|test_[^/]*|bench[^/]*)$' "$work/files" && fail "package holds a peer, test or benchmark"
echo "contents and Depends checked ($(grep -vc '/$' "$work/files") files)"

# Installing touches the machine: only as root in CI.
if [ "$(id -u)" -ne 0 ] || [ -z "${CI:-}" ]; then
  echo "not root in CI: install and purge skipped"
  exit 0
fi
dpkg -s jem-client >/dev/null 2>&1 && fail "jem-client is already installed here"
apt=(apt-get -y -qq -o DPkg::Lock::Timeout=120)
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install failed"; }
dpkg -L jem-client | sort >"$work/listed"
while read -r f; do
  [ -d "$f" ] || [ -e "$f" ] || fail "installed package lacks $f"
done <"$work/listed"
grep -q 'application/x-jem:\*\.jem' /usr/share/mime/globs2 || fail "postinst did not register application/x-jem"
if [ -x /usr/bin/JemClient ]; then
  ldd /usr/bin/JemClient | grep -q 'not found' && fail "installed JemClient misses a library"
  ldd /usr/lib/jem/JemClientSession | grep -q 'not found' && fail "installed JemClientSession misses a library"
fi

DEBIAN_FRONTEND=noninteractive "${apt[@]}" remove --purge jem-client >>"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get remove --purge failed"; }
dpkg -s jem-client >/dev/null 2>&1 && fail "jem-client still known to dpkg"
while read -r f; do
  [ -d "$f" ] && continue # shared folders such as /usr/share stay
  [ -e "$f" ] && fail "$f left after purge"
done <"$work/listed"
[ -d /usr/lib/jem ] && fail "/usr/lib/jem left after purge"
[ -d /usr/share/jem ] && fail "/usr/share/jem left after purge"
grep -q 'application/x-jem' /usr/share/mime/globs2 && fail "postrm left application/x-jem registered"
echo "installed, checked and purged: nothing left"
