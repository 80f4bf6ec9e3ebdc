#!/usr/bin/env bash
# 30-wine-prefix.sh against stand-in Wine programs: a wine64 whose "wineboot" lays out a prefix (with the 32-bit
# system files when $FAKE_WOW is 1), and a 32-bit loader that starts ($FAKE_WINE32 ok) or is refused by the kernel
# (anything else). Prints each failing case and exits non-zero when any failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/wine"
cat >"$work/wine/wine64" <<'FAKE'
#!/usr/bin/env bash
[[ "$1" == wineboot ]] || exit 2
mkdir -p "$WINEPREFIX/drive_c/windows/system32" "$WINEPREFIX/drive_c/windows/syswow64" "$WINEPREFIX/drive_c/users"
echo "WINE REGISTRY" >"$WINEPREFIX/system.reg"
echo "WINE REGISTRY" >"$WINEPREFIX/user.reg"
[[ "$FAKE_WOW" == 1 ]] && echo "MZ" >"$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll"
exit 0
FAKE
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/wine/wineserver"
printf '#!/usr/bin/env bash\n[[ "$FAKE_WINE32" == ok ]] || { echo "cannot execute binary file" >&2; exit 126; }\necho wine-8.0\n' \
  >"$work/wine/wine"
chmod +x "$work/wine/"*

failed=0
build=$work/build
# make_prefix <wine32 ok|refused> <wow 0|1>: runs the step; its status.
make_prefix() {
  FAKE_WINE32=$1 FAKE_WOW=$2 VZ_WINE64="$work/wine/wine64" VZ_BUILD_DIR="$build" \
    bash "$here/../setup.d/30-wine-prefix.sh" >"$work/out" 2>&1
}
expect() {  # what condition
  if ! eval "$2"; then
    echo "FAILED: $1"; cat "$work/out"; failed=1
  fi
}
marked() { [[ -e "$build/wine-prefix/marker" ]]; }
has32() { [[ -s "$build/wine-prefix/drive_c/windows/syswow64/kernel32.dll" ]]; }

# Without a working 32-bit side a 64-bit prefix is complete, and stays as it is.
make_prefix refused 0; expect "a prefix is made" '[[ $? -eq 0 && -s "$build/wine-prefix/system.reg" ]]'
touch "$build/wine-prefix/marker"
make_prefix refused 0; expect "a complete prefix is kept" 'marked'
# The 32-bit side arrives: the prefix made before it is made again, with its 32-bit files, once.
make_prefix ok 1; expect "a prefix without 32-bit files is made again" '! marked && has32'
touch "$build/wine-prefix/marker"
make_prefix ok 1; expect "a prefix with 32-bit files is kept" 'marked && has32'
# A wineboot that leaves no 32-bit files where they should be fails and keeps the prefix there was.
rm -rf "$build/wine-prefix"
make_prefix refused 0; touch "$build/wine-prefix/marker"
make_prefix ok 0; status=$?
expect "a prefix without the 32-bit files it should have is refused" '[[ $status -ne 0 ]] && marked'
expect "no scratch folder is left" '[[ -z "$(find "$build" -maxdepth 1 -name ".wine-prefix.*" ! -name ".wine-prefix.lock")" ]]'
exit $failed
