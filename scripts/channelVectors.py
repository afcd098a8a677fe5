#!/usr/bin/env python3
# Writes fixtures/channel/vectors.json: one exchange and sealing of the page's channel with its loopback host,
# worked out by Python's cryptography package (python3-cryptography), apart from both the page's WebCrypto and the
# host's OpenSSL, whose tests must reach the very same bytes. Run it again only when the channel's design changes.
import hashlib
import hmac
import json
import pathlib

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

PAGE_PRIVATE = "5d3c0a6f1e2b47a8c9d0e1f2031425364758697a8b9cadbecfd0e1f203142536"
HOST_PRIVATE = "a1b2c3d4e5f60718293a4b5c6d7e8f90112233445566778899aabbccddeeff01"
TICKET = "0f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff0"
ADDRESS = "127.45.6.78:41234"
RUN = "7e57ab1e" * 8
CHANNEL = "c4a22e11" * 4
CALL = 7
CALL_TEXT = '/ipc/save_text_checked\n{"path":"/home/ann/plans.korvel","expect":null,"text":"{\\"format\\":\\"korvel\\"}"}'
ANSWER_TEXT = '200 application/json\n{"written":true,"stamp":"file:2049:1234:99"}'
STREAM_CALL = 8
EVENT_TEXTS = ["", '{"event":"korvel-dialog","payload":{"id":1,"kind":"save"}}']
LABELS = ["call", "answer", "event", "head", "confirm"]


def private_key(hex_text):
    return ec.derive_private_key(int(hex_text, 16), ec.SECP256R1())


def public_hex(key):
    return key.public_key().public_bytes(serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint).hex()


def nonce(call, part):
    return call.to_bytes(8, "big") + part.to_bytes(4, "big")


def main():
    page, host = private_key(PAGE_PRIVATE), private_key(HOST_PRIVATE)
    page_public, host_public = public_hex(page), public_hex(host)
    shared = page.exchange(ec.ECDH(), host.public_key())
    assert shared == host.exchange(ec.ECDH(), page.public_key())
    transcript = (
        f"korvel channel 1\naddress {ADDRESS}\nrun {RUN}\nchannel {CHANNEL}\npage {page_public}\nhost {host_public}\n"
    ).encode()
    salt = hashlib.sha256(transcript).digest()
    keys = {}
    for label in LABELS:
        kdf = HKDF(algorithm=hashes.SHA256(), length=32, salt=salt, info=f"korvel {label}".encode())
        keys[label] = kdf.derive(shared + bytes.fromhex(TICKET))
    confirm = hmac.new(keys["confirm"], transcript, hashlib.sha256).hexdigest()
    hello_key = HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=b"korvel hello").derive(bytes.fromhex(TICKET))
    hello = hmac.new(hello_key, f"hello {page_public}".encode(), hashlib.sha256).hexdigest()
    head = hmac.new(keys["head"], f"call {CALL}".encode(), hashlib.sha256).hexdigest()
    sealed_call = AESGCM(keys["call"]).encrypt(nonce(CALL, 0), CALL_TEXT.encode(), None).hex()
    sealed_answer = AESGCM(keys["answer"]).encrypt(nonce(CALL, 0), ANSWER_TEXT.encode(), None).hex()
    sealed_events = [
        AESGCM(keys["event"]).encrypt(nonce(STREAM_CALL, i), text.encode(), None).hex()
        for i, text in enumerate(EVENT_TEXTS)
    ]
    vectors = {
        "given": {
            "pagePrivate": PAGE_PRIVATE,
            "hostPrivate": HOST_PRIVATE,
            "ticket": TICKET,
            "address": ADDRESS,
            "run": RUN,
            "channel": CHANNEL,
            "call": CALL,
            "callText": CALL_TEXT,
            "answerText": ANSWER_TEXT,
            "streamCall": STREAM_CALL,
            "eventTexts": EVENT_TEXTS,
        },
        "expected": {
            "pagePublic": page_public,
            "hostPublic": host_public,
            "shared": shared.hex(),
            "transcript": transcript.decode(),
            "keys": {label: key.hex() for label, key in keys.items()},
            "helloKey": hello_key.hex(),
            "hello": hello,
            "confirm": confirm,
            "head": head,
            "sealedCall": sealed_call,
            "sealedAnswer": sealed_answer,
            "sealedEvents": sealed_events,
        },
    }
    out = pathlib.Path(__file__).resolve().parent.parent / "fixtures" / "channel" / "vectors.json"
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(json.dumps(vectors, indent=2) + "\n")


if __name__ == "__main__":
    main()
