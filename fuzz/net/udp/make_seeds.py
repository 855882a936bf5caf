# Writes the seed corpus of udp_connection_datagrams: records of {step u16, length u16, bytes}
# holding valid datagrams (correct checksum byte). Run from this folder.
import struct, zlib

class Bits:
    def __init__(self): self.bits = []
    def put(self, value, n):
        for i in range(n): self.bits.append((value >> i) & 1)
    def code(self, n):
        self.put(n & 127, 7); self.put(1 if n >= 128 else 0, 1)
        if n < 128: return
        self.put((n >> 7) & 7, 3); self.put(1 if n >= 1024 else 0, 1)
        if n < 1024: return
        rest = n >> 10
        while rest:
            self.put(rest & 1, 1); rest >>= 1; self.put(1 if rest else 0, 1)
    def datagram(self):
        payload = bytearray((len(self.bits) + 7) // 8)
        for i, b in enumerate(self.bits):
            payload[i // 8] |= b << (i % 8)
        c = zlib.crc32(bytes(payload))
        return bytes([(c ^ (c >> 8) ^ (c >> 16) ^ (c >> 24)) & 0xFF]) + bytes(payload)

def node(seq, cont, sizes, unreliable=(), ack=None, ping=None, pong=None):
    w = Bits()
    if ack is None: w.put(0, 1)
    else:
        w.put(1, 1); w.put(0, 1); w.put(ack[0], 13)
        if ack[1] is None: w.put(0, 1)
        else: w.put(1, 1); w.put(ack[1], 8)
    for v in (ping, pong):
        if v is None: w.put(0, 1)
        else: w.put(1, 1); w.put(v, 32)
    if seq is None: w.put(0, 1)
    else:
        w.put(1, 1); w.put(seq, 13); w.put(1 if cont else 0, 1)
        for i, n in enumerate(sizes or [0]):
            if i: w.put(1, 1)
            w.code(n); w.put(0x5A5A5A5A, min(n, 32)); w.put(0, max(0, n - 32))
        w.put(0, 1)
    if unreliable:
        w.put(1, 1)
        for n in unreliable:
            w.code(n); w.put(0x3C3C3C3C, min(n, 32)); w.put(0, max(0, n - 32))
    return w.datagram()

def record(step, dg): return struct.pack('<HH', step, len(dg)) + dg

def notice(reason):
    w = Bits(); w.put(1, 1); w.put(1, 1); w.put(reason, 8); return w.datagram()

seeds = {
    'in_order': [record(20, node(1, False, [40, 3])), record(250, node(2, False, [], [64, 200]))],
    'out_of_order_reassembly': [record(10, node(3, False, [100])), record(10, node(2, True, [300])),
                                record(10, node(1, True, [40, 300])), record(300, node(4, False, [8]))],
    'ack_ping_pong': [record(5, node(None, False, [], ack=(0, 0b101), ping=1234, pong=0xFFFFF000)),
                      record(401, node(1, False, [12], ack=(1, None)))],
    'duplicate_and_notice': [record(1, node(1, False, [16])), record(1, node(1, False, [16])),
                             record(3, notice(3))],
    'far_ahead': [record(7, node(9, False, [10])), record(7, node(10, False, [10])),
                  record(7, node(1, False, [1300]))],
    # Datagrams full of 1-bit messages: the received queue is charged per message and per buffer.
    'tiny_messages': [record(3, node(None, False, [], [1] * 880)), record(3, node(1, False, [1] * 400))],
}
for name, records in seeds.items():
    with open('corpus/udp_connection_datagrams/' + name, 'wb') as f:
        f.write(b''.join(records))
for name, data in {'small': bytes([0x7F, 0x00]), 'twelve': bytes([0x80, 0x01, 0xFF, 0xFF]),
                   'long': bytes([0xFF] * 8 + [0x00]), 'mixed': bytes(range(0, 256, 7))}.items():
    with open('corpus/length_codes/' + name, 'wb') as f:
        f.write(data)
