#!/usr/bin/env bash
# apt_get_waiting.sh against a stand-in apt-get that is refused for a lock a given number of times, or fails for
# another reason. Prints each failing case and exits non-zero when any failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# The stand-in: refused $FAKE_LOCKED times with $FAKE_REFUSAL (a lock message), then answers $FAKE_FINALLY:
# "ok" succeeds, anything else fails with that text. Every call's arguments go to calls.log.
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_DIR/calls.log"
count=$(wc -l <"$FAKE_DIR/calls.log")
if ((count <= FAKE_LOCKED)); then
  printf '%s\n' "$FAKE_REFUSAL" >&2
  exit 100
fi
[[ "$FAKE_FINALLY" == ok ]] && exit 0
printf 'E: %s\n' "$FAKE_FINALLY" >&2
exit 100
FAKE
chmod +x "$work/bin/apt-get"

# What apt-get 2.6 says when apt-get update meets the lists' lock, and when install meets dpkg's.
lists_lock="E: Could not get lock /var/lib/apt/lists/lock. It is held by process 812 (apt-get)
E: Unable to lock directory /var/lib/apt/lists/"
dpkg_lock="E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 901 (unattended-upgr)
E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?"

failed=0
# name | refusal | times refused | final answer | wait (s) | expected status | expected calls (-1: any) | text on stderr
while IFS='|' read -r name refusal locked finally wait status calls says; do
  rm -f "$work/calls.log"
  case $refusal in lists) refusal=$lists_lock ;; dpkg) refusal=$dpkg_lock ;; esac
  # The bound is the point: a wait that does not end on time is cut off and counts as a failure.
  stderr=$(PATH="$work/bin:$PATH" FAKE_DIR=$work FAKE_LOCKED=$locked FAKE_REFUSAL=$refusal \
           FAKE_FINALLY=$finally VZ_APT_LOCK_WAIT=$wait VZ_APT_LOCK_RETRY=0.1 \
           timeout 60 bash "$here/apt_get_waiting.sh" update -qq 2>&1 >/dev/null)
  got_status=$?
  ((got_status == 124)) && stderr+=" (still waiting after 60 s)"
  got_calls=$(wc -l <"$work/calls.log")
  problems=()
  ((got_status == status)) || problems+=("status $got_status, not $status")
  ((calls < 0 || got_calls == calls)) || problems+=("$got_calls calls, not $calls")
  [[ -z "$says" || "$stderr" == *"$says"* ]] || problems+=("no \"$says\" in: $stderr")
  # Every attempt passes the caller's arguments on, after the option that makes apt-get wait for dpkg's lock.
  if grep -qv -- '-o DPkg::Lock::Timeout=[0-9]* update -qq$' "$work/calls.log"; then
    problems+=("arguments: $(cat "$work/calls.log")")
  fi
  if ((${#problems[@]})); then
    echo "FAILED $name: ${problems[*]}"
    failed=1
  fi
done <<'CASES'
free at once|lists|0|ok|600|0|1|
lists lock held twice|lists|2|ok|600|0|3|another apt holds its lock (held by process 812 (apt-get))
dpkg lock held once|dpkg|1|ok|600|0|2|waiting up to 600 s
another failure|lists|0|Unable to locate package nothing|600|100|1|Unable to locate package nothing
held past the wait|lists|1000|ok|1|100|-1|still holds its lock after 1 s
CASES
exit $failed
