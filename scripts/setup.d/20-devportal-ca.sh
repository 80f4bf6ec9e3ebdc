#!/usr/bin/env bash
# Makes the devportal's TLS material in $VZ_BUILD_DIR/devportal-ca/ (never committed):
#   ca.pem / ca.key                  the test CA the program and the tests trust
#   server.pem / server.key          the devportal's certificate: 127.0.0.1, ::1 and localhost, signed by the test CA
#   wronghost.pem / wronghost.key    signed by the test CA, but for another host name only
#   untrusted-ca.pem                 a second CA nobody trusts
#   untrusted.pem / untrusted.key    the right names, signed by the untrusted CA
# Idempotent: existing material is kept while every file is present and the server certificate is still valid.
set -euo pipefail
build=${VZ_BUILD_DIR:?VZ_BUILD_DIR must name the build folder}
dir=$build/devportal-ca
files=(ca.pem ca.key server.pem server.key wronghost.pem wronghost.key untrusted-ca.pem untrusted.pem untrusted.key)

complete() {
  local f
  for f in "${files[@]}"; do [[ -s "$dir/$f" ]] || return 1; done
  openssl x509 -in "$dir/server.pem" -noout -checkend 86400 >/dev/null
}
complete && exit 0

mkdir -p "$dir"
# Two builds of one folder may run this at once: the second waits, then finds the material complete.
exec 9>"$dir/.lock"
flock 9
complete && exit 0
work=$(mktemp -d "$dir/.make.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

make_ca() {  # name subject
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 -days 3650 \
    -subj "/CN=$2" -keyout "$1.key" -out "$1.pem" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
make_leaf() {  # name ca subject-alt-names
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 \
    -subj "/CN=devportal" -keyout "$1.key" -out "$1.csr" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$3" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 825 -sha256 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}

make_ca ca "vovozad devportal test CA"
make_ca untrusted-ca "untrusted test CA"
make_leaf server ca "IP:127.0.0.1,IP:::1,DNS:localhost"
make_leaf wronghost ca "DNS:wrong-host.invalid"
make_leaf untrusted untrusted-ca "IP:127.0.0.1,IP:::1,DNS:localhost"

chmod 600 ./*.key
for f in "${files[@]}"; do mv -f "$f" "$dir/$f"; done
echo "devportal-ca: made test certificates in $dir"
