#!/usr/bin/env bash
# The program's run against the devportal, once the build is there (scripts/run sets up and builds first). Starts
# the devportal on loopback (HTTPS, port 47443, its demo pages) and the program against it; the devportal stops when
# the program ends. Arguments go to the program (a download link, "-page=...").
#
# When a devportal of this build already serves the port, a run is going on (or the devportal was started on its
# own): the program is started against it, and a program already running there gets the arguments and comes to
# the front (a second start hands over to the running window and ends).
#
# The program runs in a Windows root of its own, a Wine prefix in $build/run-prefix made once from the build's
# prefix (files under C:\windows hard-linked, the rest copied), so installing and uninstalling demo programs never
# touches the tests' prefix. Beside the program go the devportal's test CA, where its settings look for it, and the
# demo leftover rule library (data\trashclean\trashcfg.dat), which knows what the demo programs leave behind.
# Tests name another program, port and prefix: VZ_RUN_PROGRAM, VZ_RUN_PORT, VZ_RUN_PREFIX.
set -euo pipefail
build=${VZ_BUILD_DIR:?the build folder}
devportal=$build/devportal/devportal
program=${VZ_RUN_PROGRAM:-$build/app/vovozad}
port=${VZ_RUN_PORT:-47443}
prefix=${VZ_RUN_PREFIX:-$build/run-prefix}
ca=$build/devportal-ca/ca.pem

make_prefix() {
  local template=$build/wine-prefix
  [[ -s "$prefix/system.reg" ]] && return 0
  [[ -s "$template/system.reg" ]] || { echo "run: the build's Wine prefix is missing ($template)" >&2; return 1; }
  local work
  work=$(mktemp -d "$build/.run-prefix.XXXXXX")
  tar -C "$template" --exclude=./drive_c/windows -cf - . | tar -C "$work" -xf -
  cp -al "$template/drive_c/windows" "$work/drive_c/windows"
  mv "$work" "$prefix"
}

# The devportal of this build answers there (its certificate checks out against this build's CA).
portal_answers() {
  curl --silent --fail --max-time 5 --noproxy '*' --cacert "$ca" -o /dev/null "https://127.0.0.1:$port/"
}

make_prefix
program_folder=$(dirname "$program")
cp -f "$ca" "$program_folder/devportal-ca.pem"
mkdir -p "$program_folder/data/trashclean"
cp -f "$build/software/testdata/leftovers/trashcfg.dat" "$program_folder/data/trashclean/trashcfg.dat"

if portal_answers; then
  echo "run: a devportal already serves https://127.0.0.1:$port/; the program starts against it" \
       "(a program running there comes to the front)"
  VZ_WINDOWS_ROOT=$prefix exec "$program" "$@"
fi

log=$build/devportal${VZ_RUN_PORT:+-$port}.log
"$devportal" --port "$port" 2>"$log" &
portal=$!
trap 'kill "$portal" 2>/dev/null; wait "$portal" 2>/dev/null || true' EXIT
# The program's first calls go to the devportal: start it once the devportal listens (or has given up).
for _ in $(seq 100); do
  grep -q "serving" "$log" && break
  kill -0 "$portal" 2>/dev/null || { cat "$log" >&2; echo "run: the devportal did not start (see above)" >&2; exit 1; }
  sleep 0.1
done
echo "run: devportal on https://127.0.0.1:$port/ (log: $log); Windows root $prefix"
VZ_WINDOWS_ROOT=$prefix "$program" "$@"
