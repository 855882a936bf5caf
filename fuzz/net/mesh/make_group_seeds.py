#!/usr/bin/env python3
"""Writes the seed corpus of mesh_group_messages: real group and game messages of the two-user
group the target forms (host user 0x0110000100000001 on node 0, member 0x0110000100000002 on
node 1), as records {selector, length, message bytes}. Run from the project root."""
import os

HOST = 0x0110000100000001
MEMBER = 0x0110000100000002
OUT = "fuzz/net/mesh/corpus/mesh_group_messages"


class Bits:
    def __init__(self):
        self.value = 0
        self.count = 0

    def write(self, value, bits):
        self.value |= (value & ((1 << bits) - 1)) << self.count
        self.count += bits
        return self

    def bytes(self):
        return self.value.to_bytes((self.count + 7) // 8, "little")


def identity(bits, user, kind=1):
    bits.write(1, 8).write(0, 24).write(kind, 32)
    data = user.to_bytes(8, "little") + bytes(104) if kind == 1 else bytes(112)
    for b in data:
        bits.write(b, 8)
    return bits.write(0, 32)


def group(sub, user=None, flag=None, kind=1):
    bits = Bits().write(15, 4).write(sub, 32)
    if user is not None:
        identity(bits, user, kind)
    else:
        bits.write(flag, 1)
    return bits.bytes()


def game(value, id_=10):
    return Bits().write(id_, 4).write(value, 16).bytes()


def record(target, sender, message):
    assert len(message) < 256
    return bytes([target | (sender << 1), len(message)]) + message


SEEDS = {
    "announce_from_member": record(0, 1, group(0, MEMBER)),
    "answer_from_host": record(1, 0, group(1, HOST)),
    "lock_from_host": record(1, 0, group(2, flag=1)) + record(1, 0, group(2, flag=0)),
    "lock_from_member": record(0, 1, group(2, flag=1)),
    "open_from_host": record(1, 0, group(3, flag=0)),
    "claim_other_player": record(0, 1, group(0, HOST)) + record(1, 3, group(1, MEMBER)),
    "stranger_joins_then_talks": record(0, 5, group(0, 0, kind=2)) + record(0, 5, game(7)) + record(1, 6, game(8)),
    "game_messages": record(0, 1, game(1)) + record(1, 0, game(2, 11)) + record(0, 0, game(3)),
}

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
