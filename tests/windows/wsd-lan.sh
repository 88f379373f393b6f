#!/bin/sh
# wsd-lan.sh STOCK_PREFIX WINE_RUN TEST_EXE [6]
# Builds a LAN of network namespaces (a bridge, two servers announced by wsdd in the workgroup
# VARNELWINE, a client), copies the stock Wine prefix, and runs TEST_EXE under Wine in the client
# namespace, with a Wine server of its own there, so that Wine's view of the network interfaces is
# the client's. Everything it starts is ended by PID and the namespaces are removed.
# With 6 the LAN has no IPv4 at all: the members have only their link-local IPv6 addresses and
# wsdd answers over IPv6 only.
# Exit 77 (skip) when it cannot run here.
set -u
stock=$1
wine_run=$2
test_exe=$3
family=${4:-4}

if [ "$(id -u)" != 0 ]; then
    echo "SKIP: needs root to create network namespaces"
    exit 77
fi
for tool in ip wsdd ss; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

tag=vw$(($$ % 100000))
work=$(mktemp -d)
chmod 755 "$work"
pids=""
namespaces=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
    for ns in $namespaces; do ip netns delete "$ns" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

ip netns add "${tag}br" || { echo "SKIP: cannot create network namespaces"; exit 77; }
namespaces="${tag}br"
ip -n "${tag}br" link add br0 type bridge mcast_snooping 0
ip -n "${tag}br" link set br0 up
member() { # member NS INDEX ADDRESS
    ip netns add "$1"
    namespaces="$1 $namespaces"
    # Link-local addresses usable at once, not after duplicate detection.
    ip netns exec "$1" sysctl -qw net.ipv6.conf.default.accept_dad=0 net.ipv6.conf.all.accept_dad=0
    ip link add "${tag}i$2" netns "$1" type veth peer name "${tag}o$2" netns "${tag}br"
    ip -n "${tag}br" link set "${tag}o$2" master br0 up
    [ "$family" = 6 ] || ip -n "$1" addr add "$3/24" brd 10.78.0.255 dev "${tag}i$2"
    ip -n "$1" link set "${tag}i$2" up
    ip -n "$1" link set lo up
}
member "${tag}s1" 1 10.78.0.11
member "${tag}s2" 2 10.78.0.12
member "${tag}c" 3 10.78.0.100

ip netns exec "${tag}s1" wsdd "-$family" -s -i "${tag}i1" -w VARNELWINE -n VWSALPHA \
    -U 5e1f0000-0000-4000-8000-000000000021 >"$work/wsdd1.log" 2>&1 &
pids="$pids $!"
ip netns exec "${tag}s2" wsdd "-$family" -s -i "${tag}i2" -w VARNELWINE -n VWSBETA \
    -U 5e1f0000-0000-4000-8000-000000000022 >"$work/wsdd2.log" 2>&1 &
pids="$pids $!"
for ns in "${tag}s1" "${tag}s2"; do
    tries=0
    until [ -n "$(ip netns exec "$ns" ss -Hltn 'sport = :5357')" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 200 ]; then
            echo "wsdd in $ns did not listen"
            cat "$work"/wsdd*.log
            exit 1
        fi
        sleep 0.05
    done
done

cp -a "$stock" "$work/prefix"
ip netns exec "${tag}c" env WINEPREFIX="$work/prefix" VARNEL_WSD_GROUP=VARNELWINE \
    VARNEL_WSD_COMPUTERS='\\VWSALPHA \\VWSBETA' sh "$wine_run" "$test_exe"
