#!/usr/bin/env python3
"""A child process for the event-protocol tests, driven by the test itself.

It reads the client's frames on standard input: "<length>:" then a body of
"<? KZSD/Binary ?>\\n" and the binary envelope {"pump", "data"}. It writes
frames of "<length>:" and the envelope in notation on standard output.

After the first frame it reports that frame as {"first": envelope} on the
pump named by its first argument (the report pump). Then, for each frame:
- on its reply pump, data holding "send": it sends that envelope, with the
  strings "$reply" and "$command" anywhere in it replaced by its reply and
  command pump names;
- data holding "raw": it writes those bytes as they are on standard output,
  then the line in "note" (if any) on standard error;
- data holding "quit": it exits with that code;
- anything else is reported as {"got": envelope}.
At the end of its input it exits with code 0.
"""

import struct
import sys


def read_exact(stream, count):
    data = b""
    while len(data) < count:
        chunk = stream.read(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_frame(stream):
    digits = b""
    while True:
        c = stream.read(1)
        if not c:
            return None
        if c == b":":
            break
        digits += c
    body = read_exact(stream, int(digits))
    if body is None:
        return None
    header, binary = body.split(b"\n", 1)
    if header != b"<? KZSD/Binary ?>":
        raise ValueError("unexpected header %r" % header)
    value, _ = decode(binary, 0)
    return value


def decode(buf, at):
    tag = buf[at:at + 1]
    at += 1
    if tag == b"{":
        (count,) = struct.unpack(">I", buf[at:at + 4])
        at += 4
        result = {}
        for _ in range(count):
            assert buf[at:at + 1] == b"k"
            (length,) = struct.unpack(">I", buf[at + 1:at + 5])
            key = buf[at + 5:at + 5 + length].decode("utf-8")
            at += 5 + length
            result[key], at = decode(buf, at)
        assert buf[at:at + 1] == b"}"
        return result, at + 1
    if tag == b"[":
        (count,) = struct.unpack(">I", buf[at:at + 4])
        at += 4
        result = []
        for _ in range(count):
            value, at = decode(buf, at)
            result.append(value)
        assert buf[at:at + 1] == b"]"
        return result, at + 1
    if tag == b"!":
        return None, at
    if tag == b"1":
        return True, at
    if tag == b"0":
        return False, at
    if tag == b"i":
        return struct.unpack(">i", buf[at:at + 4])[0], at + 4
    if tag == b"r":
        return struct.unpack(">d", buf[at:at + 8])[0], at + 8
    if tag == b"u":
        raw = buf[at:at + 16].hex()
        return "%s-%s-%s-%s-%s" % (raw[:8], raw[8:12], raw[12:16], raw[16:20], raw[20:]), at + 16
    if tag == b"d":
        return struct.unpack("<d", buf[at:at + 8])[0], at + 8
    if tag in (b"s", b"l", b"b"):
        (length,) = struct.unpack(">I", buf[at:at + 4])
        raw = buf[at + 4:at + 4 + length]
        return (raw if tag == b"b" else raw.decode("utf-8")), at + 4 + length
    raise ValueError("unknown tag %r" % tag)


def encode(value):
    if value is None:
        return b"!"
    if value is True:
        return b"1"
    if value is False:
        return b"0"
    if isinstance(value, int):
        return b"i%d" % value
    if isinstance(value, float):
        return b"r" + repr(value).encode()
    if isinstance(value, str):
        raw = value.encode("utf-8")
        return b"s(%d)\"" % len(raw) + raw + b"\""
    if isinstance(value, bytes):
        return b"b(%d)\"" % len(value) + value + b"\""
    if isinstance(value, list):
        return b"[" + b",".join(encode(v) for v in value) + b"]"
    if isinstance(value, dict):
        return b"{" + b",".join(encode(k) + b":" + encode(v) for k, v in value.items()) + b"}"
    raise ValueError("cannot encode %r" % (value,))


def substitute(value, names):
    if isinstance(value, str):
        return names.get(value, value)
    if isinstance(value, list):
        return [substitute(v, names) for v in value]
    if isinstance(value, dict):
        return {k: substitute(v, names) for k, v in value.items()}
    return value


def send(out, envelope):
    body = encode(envelope)
    out.write(b"%d:" % len(body) + body)
    out.flush()


def main():
    report = sys.argv[1]
    stdin = sys.stdin.buffer
    out = sys.stdout.buffer
    first = read_frame(stdin)
    if first is None:
        return 0
    names = {"$reply": first["pump"], "$command": first["data"]["command"]}
    send(out, {"pump": report, "data": {"first": first}})
    while True:
        envelope = read_frame(stdin)
        if envelope is None:
            return 0
        data = envelope["data"]
        if envelope["pump"] == names["$reply"] and isinstance(data, dict):
            if "quit" in data:
                return data["quit"]
            if "send" in data:
                send(out, substitute(data["send"], names))
                continue
            if "raw" in data:
                raw = data["raw"]
                out.write(raw if isinstance(raw, bytes) else raw.encode("utf-8"))
                out.flush()
                if "note" in data:
                    sys.stderr.write(data["note"] + "\n")
                    sys.stderr.flush()
                continue
        send(out, {"pump": report, "data": {"got": envelope}})


if __name__ == "__main__":
    sys.exit(main())
