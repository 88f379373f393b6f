#!/bin/sh
# Records the replies of wsdd (Debian's wsdd 0.7) to one discovery, for the seed corpora of
# fuzz_xml, fuzz_http and fuzz_wsd: a Probe, a Resolve for the endpoint that answered, and the
# metadata Get over HTTP. wsdd runs as computer ALPHA of workgroup OFFICE at 10.9.0.1 in a
# network namespace of its own; the questions come from 10.9.0.2 in a second one. Needs root.
#
#   tests/fuzz/wsd/capture-wsdd.sh OUTDIR
#
# writes OUTDIR/probe-match.xml, resolve-match.xml and metadata.http. The Probe carries the id
# fuzz_wsd expects, so the match can go into a seed as it is.
set -eu
out=$(mkdir -p -- "${1:?OUTDIR}" && cd -- "$1" && pwd)
a=fuzzcap$$a
b=fuzzcap$$b
ip netns add "$a"
ip netns add "$b"
cleanup() {
    [ -n "${wsdd:-}" ] && kill "$wsdd" 2>/dev/null && wait "$wsdd" 2>/dev/null
    ip netns del "$a"
    ip netns del "$b"
}
trap cleanup EXIT
ip link add "v$$a" type veth peer name "v$$b"
ip link set "v$$a" netns "$a"
ip link set "v$$b" netns "$b"
ip -n "$a" addr add 10.9.0.1/24 dev "v$$a"
ip -n "$b" addr add 10.9.0.2/24 dev "v$$b"
ip -n "$a" link set "v$$a" up
ip -n "$b" link set "v$$b" up
ip netns exec "$a" wsdd --workgroup OFFICE --hostname ALPHA -i "v$$a" -4 >/dev/null 2>&1 &
wsdd=$!
sleep 2

ip netns exec "$b" python3 - "$out" <<'PY'
import re, socket, sys, uuid
out = sys.argv[1]
def envelope(to, action, message_id, body):
    return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope '
            'xmlns:soap="http://www.w3.org/2003/05/soap-envelope" '
            'xmlns:wsa="http://schemas.xmlsoap.org/ws/2004/08/addressing" '
            'xmlns:wsd="http://schemas.xmlsoap.org/ws/2005/04/discovery" '
            'xmlns:wsdp="http://schemas.xmlsoap.org/ws/2006/02/devprof"><soap:Header>'
            '<wsa:To>%s</wsa:To><wsa:Action>%s</wsa:Action><wsa:MessageID>%s</wsa:MessageID>'
            '</soap:Header><soap:Body>%s</soap:Body></soap:Envelope>'
            % (to, action, message_id, body)).encode()
discovery = "urn:schemas-xmlsoap-org:ws:2005:04:discovery"
actions = "http://schemas.xmlsoap.org/ws/2005/04/discovery/"
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("10.9.0.2", 0))
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton("10.9.0.2"))
s.settimeout(3)
def ask(message, wanted):
    s.sendto(message, ("239.255.255.250", 3702))
    while True:
        data, _ = s.recvfrom(65536)
        if wanted in data:
            return data
match = ask(envelope(discovery, actions + "Probe", "urn:uuid:6931a33a-957c-4ef3-939e-71ba5cb41db8",
                     "<wsd:Probe><wsd:Types>wsdp:Device</wsd:Types></wsd:Probe>"), b"ProbeMatches")
open(out + "/probe-match.xml", "wb").write(match)
endpoint = re.search(rb"<wsa:Address>([^<]*)</wsa:Address>", match).group(1).decode()
resolved = ask(envelope(discovery, actions + "Resolve", "urn:uuid:" + str(uuid.uuid4()),
                        "<wsd:Resolve><wsa:EndpointReference><wsa:Address>%s</wsa:Address>"
                        "</wsa:EndpointReference></wsd:Resolve>" % endpoint), b"ResolveMatches")
open(out + "/resolve-match.xml", "wb").write(resolved)
path = re.search(rb"<wsd:XAddrs>http://10.9.0.1:5357([^< ]*)", resolved).group(1).decode()
body = envelope(endpoint, "http://schemas.xmlsoap.org/ws/2004/09/transfer/Get",
                "urn:uuid:" + str(uuid.uuid4()), "")
t = socket.create_connection(("10.9.0.1", 5357), timeout=3)
t.sendall(("POST %s HTTP/1.1\r\nHost: 10.9.0.1:5357\r\nContent-Type: application/soap+xml\r\n"
           "Content-Length: %d\r\nConnection: close\r\n\r\n" % (path, len(body))).encode() + body)
answer = b""
while True:
    chunk = t.recv(65536)
    if not chunk:
        break
    answer += chunk
open(out + "/metadata.http", "wb").write(answer)
PY
