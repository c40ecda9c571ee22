#!/usr/bin/env bash
# The Debian package built from this build tree: its control data and files,
# lintian's verdict, and the client run from a scratch root it is unpacked
# into, as if installed: version, render, help, and an update that is left to
# the package manager.
#
# Usage: package_test.sh CPACK CPACK_CONFIG VERSION TESTDATA_DIR DEVSERVER
set -euo pipefail
cpack=$1
config=$2
version=$3
testdata=$4
devserver=$5

# Everything this test starts talks to loopback only.
export KAVRILO_SERVER_API=http://127.0.0.1:9 KAVRILO_PUBLIC_URL=http://127.0.0.1:9
export KAVRILO_ESTADUAL_URL=http://127.0.0.1:9 STATUS_PAGE_API_URL=http://127.0.0.1:9/api/status
export TZ=UTC0

tmp=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/kavrilo-package.XXXXXX")")
server_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"$cpack" -G DEB --config "$config" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log" >&2
  exit 1
}
debs=("$tmp"/out/*.deb)
((${#debs[@]} == 1)) || {
  echo "FAIL: cpack made ${#debs[@]} packages" >&2
  exit 1
}
deb=${debs[0]}

# Control data: the name and version, dpkg-shlibdeps' libraries and the
# packages of the commands the probes run and of the window's emoji font.
[[ $(dpkg-deb -f "$deb" Package) == kavrilo ]] || fail "package name"
deb_version=$version
[[ $version =~ ^[0-9] ]] || deb_version="0~$version"
[[ $(dpkg-deb -f "$deb" Version) == "$deb_version" ]] || fail "package version, want $deb_version"
depends=$(dpkg-deb -f "$deb" Depends)
for want in iputils-ping traceroute net-tools sysstat ca-certificates fonts-noto-color-emoji \
  libcurl4 libc-ares2 libwebkit2gtk-4.1-0; do
  [[ ", $depends," == *", $want"[\ ,]* ]] || fail "Depends lacks $want: $depends"
done

root=$tmp/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/kavrilo usr/bin/kavrilo-window usr/share/man/man1/kavrilo.1.gz \
  usr/share/man/man1/kavrilo-window.1.gz usr/share/bash-completion/completions/kavrilo \
  usr/share/applications/kavrilo.desktop usr/share/metainfo/example.orvante.kavrilo.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/kavrilo.svg usr/share/icons/hicolor/48x48/apps/kavrilo.png \
  usr/share/icons/hicolor/256x256/apps/kavrilo.png usr/share/kavrilo/package-manager \
  usr/share/doc/kavrilo/copyright usr/share/doc/kavrilo/changelog.gz; do
  [[ -e $root/$file ]] || fail "the package has no $file"
done
[[ -x $root/usr/bin/kavrilo && -x $root/usr/bin/kavrilo-window ]] || fail "executables not executable"
zcat "$root/usr/share/man/man1/kavrilo-window.1.gz" | cmp -s - <(zcat "$root/usr/share/man/man1/kavrilo.1.gz") ||
  fail "kavrilo-window's manual page is not kavrilo's"

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1 ||
    fail "lintian: $(grep -v 'root privileges' "$tmp/lintian.log")"
fi

desktop-file-validate "$root/usr/share/applications/kavrilo.desktop" ||
  fail "desktop-file-validate refuses kavrilo.desktop"
# --no-net: the validator would otherwise fetch the URLs it finds.
appstreamcli validate --no-net "$root/usr/share/metainfo/example.orvante.kavrilo.metainfo.xml" \
  >"$tmp/appstream.log" 2>&1 || fail "appstreamcli: $(cat "$tmp/appstream.log")"

# The unpacked client, run from the scratch root.
kavrilo=$root/usr/bin/kavrilo
out=$("$kavrilo" version) || fail "version: status $?"
[[ $out == "$version" ]] || fail "version printed \"$out\", want \"$version\""
if "$kavrilo" render "$testdata/full_run.json" >"$tmp/full_run.txt"; then
  cmp -s "$tmp/full_run.txt" "$testdata/full_run.txt" || fail "render differs from full_run.txt"
else
  fail "render: status $?"
fi
out=$("$kavrilo" --help) || fail "--help: status $?"
[[ $out == *run* && $out == *render* && $out == *update* ]] || fail "--help printed \"$out\""

# A newer client on offer: the check reports it, the installation is left to
# the package manager and the executable stays as it is.
"$devserver" --http-port 0 --https-port 0 --speedtest-port 0 --state-dir "$tmp/server" \
  --latest-version 9.9.9 >"$tmp/server.out" 2>"$tmp/server.log" &
server_pid=$!
for _ in $(seq 100); do
  grep -q '^ready' "$tmp/server.out" && break
  sleep 0.1
done
port=$(sed -n 's/^ready .*http=\([0-9]*\).*/\1/p' "$tmp/server.out")
if [[ -z $port ]]; then
  fail "the development server did not start: $(cat "$tmp/server.log")"
else
  export KAVRILO_SERVER_API=http://127.0.0.1:$port
  status=0
  out=$("$kavrilo" update --check) || status=$?
  [[ $out == *9.9.9* ]] && ((status == 0 || status == 3)) ||
    fail "update --check: status $status, printed \"$out\""
  before=$(sha256sum <"$kavrilo")
  status=0
  err=$("$kavrilo" update 2>&1 >/dev/null) || status=$?
  ((status == 1)) || fail "update: status $status, want 1"
  want="kavrilo: esta instalação é gerenciada pelo gerenciador de pacotes do sistema; atualize por ele: sudo apt install --only-upgrade kavrilo"
  [[ $err == *"$want"* ]] || fail "update said \"$err\""
  [[ $(sha256sum <"$kavrilo") == "$before" ]] || fail "update replaced the packaged executable"
  ! grep -q '/download/' "$tmp/server.log" || fail "update downloaded the new client"
fi

((failures == 0))
