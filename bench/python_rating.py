"""Measures the Python package's rating per core, the figures for planning a run far past one
machine: images per second with and without reduced JPEG decoding, and where the time goes.

Usage: .venv/bin/python bench/python_rating.py [COUNT [JOBS]]   (defaults: 60 photographs, all
cores). Needs the release tree (scripts/setup.sh release) and the package (pip install .).

On camera-size copies (6000 x 4000) of the sample photographs, in one run:
  - decoding the JPEG files whole and reduced as the rater does (plain OpenCV, the reference);
  - rating the JPEG files (decoded reduced, as `vyr rate` does);
  - rating PNG copies of the same pictures, which are decoded whole, and decoding them alone:
    the difference is what rating costs beyond decoding when nothing is decoded reduced, so
    that rating JPEG files decoded whole costs the whole decoding plus that difference.
"""

from __future__ import annotations

import os
import resource
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import vyr

ROOT = Path(__file__).resolve().parents[1]
TOOL = ROOT / "build/release/bench/vyr_camera_photographs"
SAMPLES = Path("/usr/share/doc/opencv-doc/examples/data")
SOURCES = ["baboon", "fruits", "building", "messi5", "home", "starry_night", "butterfly",
           "orange", "apple", "HappyFish"]
WIDTH, HEIGHT = 6000, 4000


def children_cpu_seconds() -> float:
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def own_cpu_seconds() -> float:
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def tool(*arguments: object) -> str:
    return subprocess.run([TOOL, *map(str, arguments)], check=True, capture_output=True,
                          text=True).stdout


def decode_seconds(jobs: int, folder: Path, reduced: bool) -> tuple[float, float]:
    """Wall and CPU seconds of decoding the folder's files with plain OpenCV."""
    extra = ["768", "512"] if reduced else []
    cpu = children_cpu_seconds()
    wall = float(tool("decode-reduced" if reduced else "decode", jobs, folder, *extra).split()[1])
    return wall, children_cpu_seconds() - cpu


def rate_seconds(rater: vyr.Rater, files: list[str]) -> tuple[float, float]:
    """Wall and CPU seconds of rating the files."""
    start, cpu = time.perf_counter(), own_cpu_seconds()
    outcomes = rater.rate_outcomes(files)
    seconds = time.perf_counter() - start, own_cpu_seconds() - cpu
    failed = [error for _, error in outcomes if error]
    if failed:
        sys.exit(f"{len(failed)} files failed: {failed[0]}")
    return seconds


def network_seconds(rater: vyr.Rater, repeats: int = 300) -> tuple[float, float]:
    """Wall and CPU seconds of rating a small image from memory `repeats` times: the face
    search on 96 x 64 pixels costs next to nothing, so this is the network with the tagger
    around it."""
    image = np.random.default_rng(1).integers(0, 256, (64, 96, 3), dtype=np.uint8)
    rater.rate(image)
    start, cpu = time.perf_counter(), own_cpu_seconds()
    for _ in range(repeats):
        rater.rate(image)
    return time.perf_counter() - start, own_cpu_seconds() - cpu


def difference(first: tuple[float, float], second: tuple[float, float]) -> tuple[float, float]:
    return first[0] - second[0], first[1] - second[1]


def total(first: tuple[float, float], second: tuple[float, float]) -> tuple[float, float]:
    return first[0] + second[0], first[1] + second[1]


def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 60
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else len(os.sched_getaffinity(0))
    sources = [SAMPLES / f"{name}.jpg" for name in SOURCES]
    with tempfile.TemporaryDirectory() as work:
        jpeg, png = Path(work) / "jpeg", Path(work) / "png"
        tool("copies", count, WIDTH, HEIGHT, jpeg, *sources)
        tool("png-copies", count, WIDTH, HEIGHT, png, *sources)
        jpeg_files, png_files = vyr.find_image_files([jpeg]), vyr.find_image_files([png])
        for file in jpeg_files + png_files:  # into the page cache
            Path(file).read_bytes()
        print(f"cores {os.cpu_count()}, load {os.getloadavg()[0]:.1f}, {count} copies of "
              f"{WIDTH}x{HEIGHT}. Per image: CPU milliseconds and images per CPU-second (the "
              "throughput of one core, which other programs on the machine disturb less than "
              "the wall clock); images per second of wall clock")
        for workers in (1, jobs):
            rater = vyr.Rater(jobs=workers)
            rate_seconds(rater, jpeg_files[:workers])  # the first images warm the engine
            jpeg_whole = decode_seconds(workers, jpeg, reduced=False)
            jpeg_reduced = decode_seconds(workers, jpeg, reduced=True)
            png_whole = decode_seconds(workers, png, reduced=False)
            rated_jpeg = rate_seconds(rater, jpeg_files)
            rated_png = rate_seconds(rater, png_files)
            beyond_whole = difference(rated_png, png_whole)
            figures = [
                ("decode JPEG whole", jpeg_whole),
                ("decode JPEG reduced", jpeg_reduced),
                ("rate JPEG, decoded reduced", rated_jpeg),
                ("  beyond its decoding", difference(rated_jpeg, jpeg_reduced)),
                ("decode PNG whole", png_whole),
                ("rate PNG, decoded whole", rated_png),
                ("  beyond its decoding", beyond_whole),
                ("rate JPEG decoded whole (sum)", total(jpeg_whole, beyond_whole)),
            ]
            if workers == 1:
                network = network_seconds(rater)
                figures.append(("network and tagger (96x64 image)",
                                (network[0] * count / 300, network[1] * count / 300)))
            print(f"-- jobs {workers}")
            print(f"{'':32} {'CPU ms':>8} {'images/CPU-s':>13} {'images/s':>9}")
            for name, (wall, cpu) in figures:
                print(f"{name:32} {cpu / count * 1000:8.1f} {count / cpu:13.2f} {count / wall:9.2f}")

if __name__ == "__main__":
    main()
