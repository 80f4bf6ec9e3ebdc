#!/usr/bin/env bash
# Makes the Windows root, a Wine prefix, in $VZ_BUILD_DIR/wine-prefix/ when it is missing (never committed).
#
# Wine runs headless (no DISPLAY), without the Mono and Gecko prompts and with its menu builder off; its XDG data
# and configuration folders point inside the prefix, so nothing of it reaches the host's menus, desktop entries or
# MIME types. The prefix is made in a scratch folder and renamed into place only once its server has saved and
# ended, so a half-made prefix is never taken for a finished one. Idempotent; quiet unless it fails.
#
# Where Wine's 32-bit side (Debian wine32:i386) is installed and runs, the prefix holds the 32-bit system files
# (drive_c/windows/syswow64): a prefix made before that side was installed is made again. Some kernels refuse
# 32-bit programs altogether (Wine's 32-bit loader then does not start); there the prefix stays 64-bit only.
#
#   VZ_WINE64   the wine64 program (default /usr/lib/wine/wine64)
set -euo pipefail
build=${VZ_BUILD_DIR:?VZ_BUILD_DIR must name the build folder}
wine64=${VZ_WINE64:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine64")/wineserver
wine32=$(dirname "$wine64")/wine
prefix=$build/wine-prefix

wine32_runs() { [[ -x "$wine32" ]] && "$wine32" --version >/dev/null 2>&1; }
has_32bit_side() { [[ -s "$1/drive_c/windows/syswow64/kernel32.dll" ]]; }
complete() {
  [[ -s "$prefix/system.reg" && -s "$prefix/user.reg" && -d "$prefix/drive_c/windows" ]] || return 1
  has_32bit_side "$prefix" || ! wine32_runs
}
complete && exit 0

if [[ ! -x "$wine64" || ! -x "$wineserver" ]]; then
  echo "30-wine-prefix: $wine64 or $wineserver is missing (Debian package wine64): no Windows root made" >&2
  exit 1
fi

mkdir -p "$build"
# Two builds of one folder may run this at once: the second waits, then finds the prefix complete.
exec 9>"$build/.wine-prefix.lock"
flock 9
complete && exit 0

work=$(mktemp -d "$build/.wine-prefix.XXXXXX")
log=$work.log
cleanup() {
  WINEPREFIX="$work" "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$work" "$log"
}
trap cleanup EXIT

run_wine() {
  env -u DISPLAY -u WAYLAND_DISPLAY \
    WINEPREFIX="$work" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" \
    XDG_DATA_HOME="$work/xdg/data" XDG_CONFIG_HOME="$work/xdg/config" "$@"
}

if ! run_wine "$wine64" wineboot -i >"$log" 2>&1 || ! run_wine "$wineserver" -w >>"$log" 2>&1; then
  echo "30-wine-prefix: wineboot failed in $work; its output:" >&2
  cat "$log" >&2
  exit 1
fi
if [[ ! -s "$work/system.reg" || ! -s "$work/user.reg" ]]; then
  echo "30-wine-prefix: wineboot left no registry in $work; its output:" >&2
  cat "$log" >&2
  exit 1
fi
if wine32_runs && ! has_32bit_side "$work"; then
  echo "30-wine-prefix: Wine's 32-bit side runs, but wineboot left no 32-bit system files in $work; its output:" >&2
  cat "$log" >&2
  exit 1
fi
# wineboot links the user's Desktop, Documents and the like to the host's home: shortcuts and files an installer
# puts there would land on the host's desktop. They become folders of the prefix.
find "$work/drive_c/users" -type l -print0 | while IFS= read -r -d '' link; do
  rm "$link" && mkdir -p "$link"
done
rm -rf "$prefix"
mv "$work" "$prefix"
rm -f "$log"
trap - EXIT
