"""Fixtures shared by the Python package's tests: sample photographs and the command-line host
that the package must agree with."""

from __future__ import annotations

import json
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import vyr

ROOT = Path(__file__).resolve().parents[2]
SAMPLES = Path("/usr/share/doc/opencv-doc/examples/data")
# Real photographs of Debian's opencv-doc: large and small, colour and grey, faces and none,
# JPEG (decoded reduced when large enough) and PNG.
SAMPLE_NAMES = [
    "baboon.jpg",
    "building.jpg",
    "fruits.jpg",
    "HappyFish.jpg",
    "orange.jpg",
    "messi5.jpg",
    "starry_night.jpg",
    "leuvenA.jpg",
    "left01.jpg",
    "graf1.png",
    "pic1.png",
]


@pytest.fixture(scope="session")
def sample_photographs() -> list[str]:
    paths = [SAMPLES / name for name in SAMPLE_NAMES]
    missing = [os.fspath(path) for path in paths if not path.is_file()]
    if missing:
        pytest.fail(f"the sample photographs of opencv-doc are missing: {missing}")
    return [os.fspath(path) for path in paths]


@pytest.fixture(scope="session")
def rater() -> vyr.Rater:
    return vyr.Rater(jobs=4)


def host_program() -> Path:
    program = Path(os.environ.get("VYR_BUILD_DIR", ROOT / "build" / "release")) / "tools/vyr/vyr"
    if not os.access(program, os.X_OK):
        pytest.fail(f"the command-line host {program} is not built (scripts/setup.sh release)")
    return program


def host_ratings(paths: list[str], config: str | None = None) -> list[dict]:
    """What `vyr rate --format jsonl` prints for the paths, one parsed line per rated file."""
    command = [os.fspath(host_program()), "rate", "--format", "jsonl", "--jobs", "4"]
    if config is not None:
        command += ["--config", config]
    finished = subprocess.run(command + paths, capture_output=True, encoding="utf-8", check=False)
    if finished.returncode not in (0, 1):
        pytest.fail(f"vyr rate failed: {finished.stderr}")
    return [json.loads(line) for line in finished.stdout.splitlines()]


def write_netpbm(path: Path, image: np.ndarray) -> None:
    """Writes a BGR or grey uint8 image as binary PPM or PGM, which the host decodes whole and
    without loss, so that it rates the very pixels of the array."""
    height, width = image.shape[:2]
    if image.ndim == 3:
        header, pixels = b"P6", image[..., ::-1]  # PPM holds RGB
    else:
        header, pixels = b"P5", image
    path.write_bytes(header + f"\n{width} {height}\n255\n".encode() + pixels.tobytes())


def textured_image(seed: int, height: int, width: int, channels: int) -> np.ndarray:
    """A photograph-like fixture: smooth gradients with fine noise, so that both the network's
    sharpness and its colour inputs see structure."""
    generator = np.random.default_rng(seed)
    rows, columns = np.mgrid[0:height, 0:width]
    base = 128 + 60 * np.sin(rows / (9 + seed)) * np.cos(columns / 13)
    shape = (height, width) if channels == 1 else (height, width, channels)
    noise = generator.normal(0, 12, shape)
    image = (base if channels == 1 else base[..., None]) + noise
    if channels == 3:
        image = image + np.array([-30, 0, 30])
    return np.clip(image, 0, 255).astype(np.uint8)
