#!/usr/bin/env bash
# What a packager checks: builds the .deb from the plain build, runs lintian
# (errors fail, warnings are shown), validates the desktop entry, the AppStream
# metainfo and the manual page, then unpacks the package into a scratch root
# and runs the program from there on the simulated sound cards.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
started=$SECONDS
status=0
fail() {
  echo "package check: $*" >&2
  status=1
}

rm -f "$build"/quillanvero_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/quillanvero_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "package check: no package was built" >&2; exit 1; }
version=$(dpkg-deb --field "$deb" Version)
echo "$deb: $(du -k "$deb" | cut -f1) KiB, version $version"
echo "Depends: $(dpkg-deb --field "$deb" Depends)"

echo "-- lintian"
lintian --fail-on error --tag-display-limit 0 --display-info "$deb" || fail "lintian found errors"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root/pkg"
share=$root/pkg/usr/share

echo "-- desktop entry, metainfo, manual page"
desktop=$(ls "$share"/applications/*.desktop)
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml || fail "metainfo does not validate"
for size in 48x48 128x128 scalable; do
  ls "$share"/icons/hicolor/$size/apps/quillanvero.* >/dev/null || fail "no $size icon"
done
man_warnings=$(MANWIDTH=80 man -l --warnings "$share/man/man1/quillanvero.1.gz" 2>&1 >"$root/man.txt") ||
  fail "man cannot render the manual page"
[ -z "$man_warnings" ] || fail "the manual page renders with warnings: $man_warnings"
grep -q "QUILLANVERO_WAVE_DRIVER" "$root/man.txt" || fail "the rendered manual page lacks its text"

echo "-- the unpacked program"
program=$root/pkg/usr/bin/quillanvero
reported=$("$program" --version)
[ "$reported" = "quillanvero $version" ] ||
  fail "the program says '$reported', the package is $version"
devices=$(QUILLANVERO_WAVE_DRIVER=simulated "$program" --list-devices) || fail "--list-devices failed"
echo "$devices"
grep -q "Simulated radio" <<<"$devices" || fail "--list-devices does not list the simulated radio"
# An installed program keeps its settings in the user's configuration folder
# even when it could write its own folder (as root can).
mkdir "$root/home"
env -u XDG_CONFIG_HOME HOME="$root/home" QUILLANVERO_WAVE_DRIVER=simulated \
  "$program" --headless --duration 1 >"$root/headless.txt" 2>&1 ||
  { cat "$root/headless.txt"; fail "the headless mode failed"; }
[ -f "$root/home/.config/quillanvero/quillanvero.ini" ] ||
  fail "the headless mode did not store its settings in ~/.config/quillanvero"
if ls "$root/pkg/usr/bin/"*.ini >/dev/null 2>&1; then
  fail "the installed program wrote settings beside itself"
fi
unit=$root/pkg/usr/lib/systemd/user/quillanvero-headless.service
grep -qx "ExecStart=/usr/bin/quillanvero --headless" "$unit" || fail "the user unit does not start /usr/bin/quillanvero"
if command -v systemd-analyze >/dev/null; then
  # Verified as a system unit (a user manager needs a login session), with the
  # program and manual page of the scratch root; unknown keys only warn.
  mkdir "$root/unit"
  sed "s|/usr/bin/quillanvero|$program|" "$unit" >"$root/unit/quillanvero-headless.service"
  unit_problems=$(MANPATH="$share/man" systemd-analyze verify "$root/unit/quillanvero-headless.service" 2>&1) ||
    fail "systemd rejects the user unit: $unit_problems"
  [ -z "$unit_problems" ] || fail "systemd warns about the user unit: $unit_problems"
fi

echo "package check: $((SECONDS - started)) s"
exit "$status"
