#!/usr/bin/env python3
"""A small DNS responder for the moderation benchmark, on UDP 127.0.0.1:
every A query of a name under "listed." is answered 127.0.0.2, every other
one "no such name", each after DELAY_MS milliseconds and without holding
up the others (as a remote resolver would), TTL 300. Prints its port, then
answers until killed; on SIGTERM prints "queries N".

    slow_dns.py DELAY_MS
"""
import asyncio
import signal
import socket
import struct
import sys


class Responder(asyncio.DatagramProtocol):
    def __init__(self, delay):
        self.delay = delay
        self.queries = 0

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, peer):
        self.queries += 1
        asyncio.get_running_loop().call_later(self.delay, self.answer, data, peer)

    def answer(self, query, peer):
        ident, _flags, count = struct.unpack(">HHH", query[:6])
        at, labels = 12, []
        while query[at] != 0:
            labels.append(query[at + 1:at + 1 + query[at]].decode("ascii", "replace").lower())
            at += 1 + query[at]
        question = query[12:at + 5]
        qtype = struct.unpack(">H", query[at + 1:at + 3])[0]
        listed = "listed" in labels and qtype == 1
        flags = 0x8180 if listed else 0x8183  # a response, recursion; NXDOMAIN when not listed
        head = struct.pack(">HHHHHH", ident, flags, 1, 1 if listed else 0, 0, 0)
        record = b""
        if listed:
            record = struct.pack(">HHHIH", 0xC00C, 1, 1, 300, 4) + bytes([127, 0, 0, 2])
        self.transport.sendto(head + question + record, peer)


async def main():
    delay = float(sys.argv[1]) / 1000.0
    loop = asyncio.get_running_loop()
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    # Room for a whole batch's queries at once, as a resolver has.
    try:
        sock.setsockopt(socket.SOL_SOCKET, 33, 8 << 20)  # SO_RCVBUFFORCE, as root
    except OSError:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
    sock.bind(("127.0.0.1", 0))
    transport, responder = await loop.create_datagram_endpoint(lambda: Responder(delay), sock=sock)
    print(transport.get_extra_info("sockname")[1], flush=True)
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, stop.set_result, None)
    await stop
    print("queries %d" % responder.queries, flush=True)


if __name__ == "__main__":
    asyncio.run(main())
