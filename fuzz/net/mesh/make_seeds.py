#!/usr/bin/env python3
"""Writes the seed corpora of the mesh fuzz targets: real join requests and replies, and real
state machine records, in the targets' record formats. Run from this folder."""
import os
import struct


class Bits:
    def __init__(self):
        self.value = 0
        self.count = 0

    def put(self, value, n):
        self.value |= (value & ((1 << n) - 1)) << self.count
        self.count += n
        return self

    def text(self, s):
        for c in s.encode() + b"\0":
            self.put(c, 8)
        return self

    def bytes(self):
        return self.value.to_bytes((self.count + 7) // 8, "little")


ANY = (1 << 64) - 1


def request(join_time, mesh_id, data_bits=None):
    b = Bits().put(0, 1).put(join_time, 32).put(mesh_id, 64).text("UNKNOWN").text("UNKNOWN")
    if data_bits is None:
        return b.put(0, 1).bytes()
    value, n = data_bits
    return b.put(1, 1).put(n, 32).put(value, n).bytes()


def accepted(host, new, time, maximum):
    return Bits().put(1, 1).put(1, 1).put(host, 8).put(new, 8).put(time, 32).put(maximum, 32) \
        .text("UNKNOWN").text("UNKNOWN").put(0, 1).bytes()


def refused(detail, mesh_id):
    return Bits().put(1, 1).put(0, 1).put(9, 8).put(detail, 8).put(mesh_id, 64).bytes()


def join_record(target, body):
    return bytes([target]) + struct.pack("<H", len(body)) + body


def words(*values):
    return b"".join(struct.pack("<I", v) for v in values)


def sm_record(selector, body):
    return bytes([selector, len(body)]) + body


def write(folder, name, content):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)


join = "corpus/mesh_join_messages"
write(join, "request", join_record(0, request(1000, ANY)))
write(join, "request_twice", join_record(0, request(1000, ANY)) + join_record(0, request(1000, ANY)))
write(join, "two_requesters", join_record(0, request(1000, 7)) + join_record(2, request(1200, ANY)))
write(join, "request_with_data", join_record(4, request(5, ANY, (0x1234, 16))))
write(join, "accepted_reply", join_record(1, accepted(0, 1, 900, 8)))
write(join, "accepted_from_other", join_record(3, accepted(0, 1, 900, 8)))
write(join, "refused_reply", join_record(1, refused(0, ANY)))
write(join, "reply_bad_ids", join_record(1, accepted(254, 254, 1, 8)))

sm = "corpus/mesh_state_machine_messages"
write(sm, "vote_start", sm_record(0, words(1, 103, 103, 254) + words(4, 0x1234)))
write(sm, "vote_state", sm_record(1, words(2, 103, 6) + words(5, 0x1234, 1)))
write(sm, "migrate_start", sm_record(2, words(1, 104, 104, 254) + words(4, 2)))
write(sm, "join_start", sm_record(4, words(1, 102, 77, 2)) + sm_record(4, words(2, 77, 7) + words(5, 0x0102)))
write(sm, "base_start", sm_record(0, words(1, 100, 5, 0)))
write(sm, "abort", sm_record(3, words(2, 103, 4)))
