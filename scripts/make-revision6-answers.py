#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# Makes the known answers of the revision 6 (AES-256) password hash in
# tests/fixtures/revision6/answers.txt from files qpdf encrypts
# ("qpdf --empty --encrypt USER OWNER 256"): each line is the file's /U, /O,
# /UE, /OE, /Perms, /P, its file key (qpdf --show-encryption-key) and the
# passwords. qpdf picks fresh salts for every file, so files are made until
# the hashes between them meet each way the hash's loop can end: at its
# 64th round, well past it, and with the last byte of the round's data
# equal to the round less 32 (the rule's edge, where a loop that took "<"
# for "<=" goes on). The loop is counted here by a hash of this script's
# own (Python's hashlib and the cryptography package's AES); the answers
# themselves are qpdf's. Run it again only to change them.
import hashlib
import json
import os
import subprocess
import sys
import tempfile

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def rounds(password, salt, extra):
    """The round the hash ends at and the last byte of its data then."""
    k = hashlib.sha256(password + salt + extra).digest()
    r = 0
    while True:
        r += 1
        e1 = (password + k + extra) * 64
        enc = Cipher(algorithms.AES(k[:16]), modes.CBC(k[16:32])).encryptor()
        e = enc.update(e1) + enc.finalize()
        k = {0: hashlib.sha256, 1: hashlib.sha384, 2: hashlib.sha512}[sum(e[:16]) % 3](e).digest()
        if r >= 64 and e[-1] <= r - 32:
            return r, e[-1]


def encrypt(folder, user, owner):
    path = os.path.join(folder, "e.pdf")
    subprocess.run(["qpdf", "--empty", "--encrypt", user, owner, "256", "--", path], check=True)
    shown = subprocess.run(["qpdf", "--password=" + user, "--show-encryption-key", "--show-encryption", path],
                           check=True, capture_output=True, text=True).stdout
    key = [line.split("= ")[1] for line in shown.splitlines() if line.startswith("Encryption key")][0]
    j = json.loads(subprocess.run(["qpdf", "--password=" + user, "--json=2", "--json-key=qpdf", path],
                                  check=True, capture_output=True, text=True).stdout)
    objects = j["qpdf"][1]
    ref = objects["trailer"]["value"]["/Encrypt"]
    d = objects["obj:" + ref]["value"]
    value = {name: bytes.fromhex(d[name][2:]) for name in ("/U", "/O", "/UE", "/OE", "/Perms")}
    return value, d["/P"], key


def main():
    user, owner = "user pw", "owner pw"
    wanted = {"ends at 64": None, "past 80": None, "equal to round - 32": None}
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(5000):
            v, p, key = encrypt(folder, user, owner)
            u, o = v["/U"], v["/O"]
            ends = [rounds(user.encode(), u[32:40], b""), rounds(user.encode(), u[40:48], b""),
                    rounds(owner.encode(), o[32:40], u), rounds(owner.encode(), o[40:48], u)]
            line = " ".join([v[n].hex() for n in ("/U", "/O", "/UE", "/OE", "/Perms")] + [str(p), key])
            note = " ".join("%d:%d" % e for e in ends)
            if wanted["ends at 64"] is None and any(r == 64 for r, _ in ends):
                wanted["ends at 64"] = (line, note)
            if wanted["past 80"] is None and any(r > 80 for r, _ in ends):
                wanted["past 80"] = (line, note)
            if wanted["equal to round - 32"] is None and any(b == r - 32 for r, b in ends):
                wanted["equal to round - 32"] = (line, note)
            if all(w is not None for w in wanted.values()):
                break
    out = os.path.join(os.path.dirname(__file__), "..", "tests", "fixtures", "revision6", "answers.txt")
    with open(out, "w") as f:
        f.write("# U O UE OE Perms P file-key, for user %r and owner %r; made by scripts/make-revision6-answers.py\n"
                % (user, owner))
        # One file may answer for several ways; each is written once, with
        # the round each hash ended at (user, user key, owner, owner key)
        # and the last byte then.
        files = {}
        for what, (line, note) in wanted.items():
            files.setdefault((line, note), []).append(what)
        for (line, note), whats in files.items():
            f.write("# %s (round:last byte %s)\n%s\n" % (", ".join(whats), note, line))
    print(open(out).read())


if __name__ == "__main__":
    sys.exit(main())
