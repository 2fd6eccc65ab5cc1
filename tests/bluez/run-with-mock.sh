#!/usr/bin/env bash
# Runs a command against a mocked bluetoothd on a private bus, with emulated instruments in range:
#   tests/bluez/run-with-mock.sh build/dev/app/vandrel
# Instruments (PIN 1234): 00:11:22:33:44:01 "MX-41 0007-0193" (paired before start),
# 00:11:22:33:44:02 "TG50/1 1234-5678", 00:11:22:33:44:03 "TG50 0001-0002" (older command set),
# 00:11:22:33:44:06 "MX-41 0000-0404" (switched off), plus a paired headset.
# VANDREL_CLI points at vandrel-cli (default: the dev build's).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=${VANDREL_CLI:-$here/../../build/dev/cli/vandrel-cli}
[ -x "$cli" ] || { echo "vandrel-cli not found at $cli (set VANDREL_CLI)" >&2; exit 2; }
run=$(mktemp -d)
cleanup() {
  [ -n "${mock_pid:-}" ] && kill "$mock_pid" 2>/dev/null || true
  [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT
dbus-daemon --config-file=/usr/share/dbus-1/session.conf --address="unix:path=$run/bus" --nofork &
bus_pid=$!
for _ in $(seq 50); do [ -S "$run/bus" ] && break; sleep 0.1; done
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$run/bus" BLUETOOTH_FORCE_DBUS_LE_VERSION=5.66
/usr/bin/python3 -m dbusmock --system --template "$here/bluez_instruments.py" \
  -p "{\"emulator\": \"$(realpath "$cli")\"}" > "$run/mock.log" 2>&1 &
mock_pid=$!
for _ in $(seq 100); do gdbus introspect --system -d org.bluez -o / >/dev/null 2>&1 && break; sleep 0.1; done
mock() { gdbus call --system -d org.bluez -o / -m "org.bluez.Mock.$1" -- "${@:2}" >/dev/null; }
mock AddAdapter hci0 vandrel-test
mock AddInstrument hci0 00:11:22:33:44:01 "MX-41 0007-0193" 1234 ok "--model MX-41"
mock SetDevicePaired hci0 00:11:22:33:44:01 true
mock AddInstrument hci0 00:11:22:33:44:02 "TG50/1 1234-5678" 1234 ok "--model TG50-1"
mock AddInstrument hci0 00:11:22:33:44:03 "TG50 0001-0002" 1234 ok "--model TG50 --legacy"
mock AddInstrument hci0 00:11:22:33:44:06 "MX-41 0000-0404" 1234 pagetimeout ""
mock AddDevice hci0 00:11:22:33:44:04 "Headset BT-200"
mock SetDevicePaired hci0 00:11:22:33:44:04 true
"$@"
