# The package writer: linear radiance images become RGB9E5 texels in zlib-compressed mip
# levels behind the "QUORVA03" magic, the header's length and the JSON header. Every step
# is a pure function of its input, so the same renders give the same bytes.
import hashlib
import json
import os
import struct
import zlib

import numpy as np

SCHEMA = 6
SCRIPTS = ("scene.py", "lighting.py", "bake.py", "package.py")   # in the order they are hashed
MANTISSA, BIAS, MAX_EXPONENT = 9, 15, 31
LARGEST = (2 ** MANTISSA - 1) / 2 ** MANTISSA * 2.0 ** (MAX_EXPONENT - BIAS)


def source_fingerprint(folder=os.path.dirname(os.path.abspath(__file__))):
    """SHA-256 over the four scripts' names and texts, as the program computes it from the
    copies it embeds."""
    digest = hashlib.sha256()
    for name in SCRIPTS:
        with open(os.path.join(folder, name), "rb") as f:
            digest.update(name.encode() + b"\0" + f.read())
    return digest.hexdigest()


def rgb9e5(rgb):
    """Texels (..., 3) of unsigned radiance as shared-exponent words: three 9-bit
    mantissas, red lowest, under one 5-bit exponent with bias 15. Rounds to nearest;
    negatives and NaN become 0, values past the largest saturate."""
    v = np.nan_to_num(np.asarray(rgb, dtype=np.float32), nan=0.0).astype(np.float64)
    v = np.clip(v, 0.0, LARGEST)
    largest = v.max(axis=-1)
    _, exponent = np.frexp(largest)
    exponent = np.where(largest > 0, exponent, 0)
    shared = np.maximum(-BIAS - 1, exponent - 1) + 1 + BIAS
    step = np.ldexp(1.0, shared - BIAS - MANTISSA)
    shared = shared + (np.floor(largest / step + 0.5) == 2 ** MANTISSA)
    step = np.ldexp(1.0, shared - BIAS - MANTISSA)
    mantissas = np.floor(v / step[..., None] + 0.5).astype(np.uint32)
    return ((shared.astype(np.uint32) << 27) | mantissas[..., 0] | (mantissas[..., 1] << 9)
            | (mantissas[..., 2] << 18)).astype("<u4")


def halved(image):
    """The next mip level of (layers, height, width, 3): each texel the mean of the 2 x 2
    it covers."""
    return 0.25 * (image[:, 0::2, 0::2] + image[:, 1::2, 0::2] + image[:, 0::2, 1::2] + image[:, 1::2, 1::2])


class Payload:
    def __init__(self):
        self.bytes = bytearray()

    def add(self, image, levels, scene_bytes):
        """Stores every level of an image (layers, height, width, 3), level 0 first, and
        returns its header record."""
        image = np.asarray(image, dtype=np.float32)
        layers, height, width = image.shape[:3]
        records = []
        for level in range(levels):
            if level:
                image = halved(image)
            stream = zlib.compress(rgb9e5(image).tobytes(), 9)
            records.append({"offset": len(self.bytes), "length": len(stream)})
            self.bytes += stream
            scene_bytes += stream
        return {"width": width, "height": height, "layers": layers, "levels": records}


def package_bytes(header, payload):
    text = json.dumps(header, separators=(",", ":"), ensure_ascii=False).encode()
    return b"QUORVA03" + struct.pack("<I", len(text)) + text + bytes(payload)


def digest(data):
    return hashlib.sha256(bytes(data)).hexdigest()
