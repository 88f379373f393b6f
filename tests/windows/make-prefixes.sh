#!/bin/sh
# make-prefixes.sh ROOT PROVIDER_DLL RECORDER
# Makes the Wine prefixes the Windows adapter tests run in, fresh for each run:
#   ROOT/stock     wineboot'ed once; no network provider, so mpr answers 1222 to every call;
#                  the mailer and browser of winebrowser point at RECORDER, so a link opened
#                  through the shell only leaves a line in C:\varnel\recorder.log;
#   ROOT/provider  a copy with PROVIDER_DLL registered as the only network provider;
#   ROOT/display   a copy for the programs shown on an X server of their own;
#   ROOT/user      a copy owned by an ordinary user (nobody) when this runs as root.
set -eu
root=$1
provider_dll=$2
recorder=$3
here=$(dirname "$0")

export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree=d;mshtml=d"

sh "$here/stop-prefixes.sh" "$root"
rm -rf "$root"
mkdir -p "$root"

stock="$root/stock"
WINEPREFIX="$stock" wineboot -i </dev/null >/dev/null 2>&1
mkdir -p "$stock/drive_c/varnel"
cp "$recorder" "$stock/drive_c/varnel/recorder.sh"
chmod 755 "$stock/drive_c/varnel/recorder.sh"
cat >"$root/stock.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Wine\\WineBrowser]
"Mailers"="$stock/drive_c/varnel/recorder.sh"
"Browsers"="$stock/drive_c/varnel/recorder.sh"
REG
WINEPREFIX="$stock" wine regedit /S "$root/stock.reg" </dev/null >/dev/null 2>&1
# Let the server write the registry to disk and exit before the prefix is copied.
WINEPREFIX="$stock" wineserver -w

provider="$root/provider"
cp -a "$stock" "$provider"
# The file "wineserver" names the server's socket folder; each copy gets its own.
rm -f "$provider/wineserver"
cp "$provider_dll" "$provider/drive_c/varnel/varnel_test_provider.dll"
cat >"$root/provider.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\VarnelTest\NetworkProvider]
"ProviderPath"="C:\\varnel\\varnel_test_provider.dll"
"Name"="Varnel Test Network"

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\NetworkProvider\Order]
"ProviderOrder"="VarnelTest"
REG
WINEPREFIX="$provider" wine regedit /S "$root/provider.reg" </dev/null >/dev/null 2>&1
WINEPREFIX="$provider" wineserver -w

# Programs that draw on an X server of their own need a prefix whose Wine desktop started there.
display="$root/display"
cp -a "$stock" "$display"
rm -f "$display/wineserver"

user="$root/user"
cp -a "$stock" "$user"
rm -f "$user/wineserver"
if [ "$(id -u)" = 0 ]; then
    chown -R nobody: "$user"
    # nobody must be able to reach the prefix and the test programs.
    chmod 755 "$root"
fi
echo "prefixes ready in $root"
