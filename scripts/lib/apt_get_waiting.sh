#!/usr/bin/env bash
# apt-get with its arguments, waiting while another apt or dpkg holds one of its locks (Debian's own update jobs
# do on a fresh machine) instead of failing at once. apt-get waits for dpkg's lock by itself when told to
# (DPkg::Lock::Timeout); it does not wait for the package lists' lock (apt-get update) or the download cache's, so
# an attempt refused for a lock is made again until the wait is over. Any other failure ends it at once.
#
#   VZ_APT_LOCK_WAIT    seconds to wait in all (default 600)
#   VZ_APT_LOCK_RETRY   seconds between attempts (default 5)
set -uo pipefail
wait_seconds=${VZ_APT_LOCK_WAIT:-600}
retry_seconds=${VZ_APT_LOCK_RETRY:-5}
deadline=$((SECONDS + wait_seconds))
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

told=0
while true; do
  # English messages, so that a refusal for a lock can be told from other failures.
  LC_ALL=C apt-get -o DPkg::Lock::Timeout="$wait_seconds" "$@" 2>"$errors"
  status=$?
  if ((status == 0)); then
    cat "$errors" >&2
    exit 0
  fi
  if ! grep -q -e 'Could not get lock' -e 'Unable to lock' -e 'Unable to acquire the dpkg frontend lock' "$errors"; then
    cat "$errors" >&2
    exit "$status"
  fi
  if ((SECONDS >= deadline)); then
    cat "$errors" >&2
    echo "setup: another apt still holds its lock after $wait_seconds s; try again once it is done" >&2
    exit "$status"
  fi
  if ((!told)); then
    holder=$(grep -m 1 -o 'held by process.*' "$errors" || true)
    echo "setup: another apt holds its lock${holder:+ ($holder)}; waiting up to $wait_seconds s for it" >&2
    told=1
  fi
  sleep "$retry_seconds"
done
