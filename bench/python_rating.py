"""Measures the Python package's rating per core, the figures for planning a run far past one
machine: images per second with and without reduced JPEG decoding, and where the time goes.

Usage: .venv/bin/python bench/python_rating.py [COUNT [JOBS]]   (defaults: 60 photographs, all
cores). Needs the release tree (scripts/setup.sh release) and the package (pip install .).

On camera-size copies (6000 x 4000) of the sample photographs, in one run:
  - decoding the JPEG files whole and reduced as the rater does (plain OpenCV, the reference);
  - rating the JPEG files (decoded reduced, as `vyr rate` does);
  - rating the same pictures from memory at full size (read from uncompressed PPM copies): what
    rating costs beyond decoding when nothing is decoded reduced, so that rating JPEG files
    decoded whole costs their whole decoding plus that;
  - the networks and the tagger alone, on an image too small for pixel work to cost.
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
    # One OpenCV thread per job, as the rater runs (its jobs are the parallelism), so that the
    # decoding reference does the rater's work and its CPU time compares. The tool's CPU time is
    # that of its whole process, so OpenBLAS, which OpenCV's core loads and which spins a thread
    # per core through a program's first tenth of a second, is kept to one thread: that start-up
    # is no part of decoding, and the rater's own figures leave its start-up out.
    environment = {**os.environ, "OPENCV_FOR_THREADS_NUM": "1", "OPENBLAS_NUM_THREADS": "1"}
    return subprocess.run([TOOL, *map(str, arguments)], check=True, capture_output=True,
                          text=True, env=environment).stdout


def decode_seconds(jobs: int, folder: Path, reduced: bool) -> tuple[float, float]:
    """Wall and CPU seconds of decoding the folder's files with plain OpenCV."""
    extra = ["768", "512"] if reduced else []
    cpu = children_cpu_seconds()
    wall = float(tool("decode-reduced" if reduced else "decode", jobs, folder, *extra).split()[1])
    return wall, children_cpu_seconds() - cpu


def rate_seconds(rater: vyr.Rater, files: list[str]) -> tuple[float, float]:
    """Wall and CPU seconds of rating the files."""
    start, cpu = time.perf_counter(), own_cpu_seconds()
    outcomes = rater.rate_many(files)
    seconds = time.perf_counter() - start, own_cpu_seconds() - cpu
    failed = [outcome for outcome in outcomes if not isinstance(outcome, vyr.Rating)]
    if failed:
        sys.exit(f"{len(failed)} files failed: {failed[0]}")
    return seconds


def full_size_seconds(rater: vyr.Rater, files: list[str], repeats: int = 3) -> tuple[float, float]:
    """Wall and CPU seconds per image of rating full-size BGR images from memory."""
    wall = cpu = 0.0
    for file in files:
        with open(file, "rb") as ppm:
            header = [ppm.readline() for _ in range(3)]  # P6, "WIDTH HEIGHT", 255
            width, height = map(int, header[1].split())
            rgb = np.fromfile(ppm, np.uint8, width * height * 3).reshape(height, width, 3)
        image = np.ascontiguousarray(rgb[..., ::-1])  # BGR, which the rater shares uncopied
        start, started_cpu = time.perf_counter(), own_cpu_seconds()
        for _ in range(repeats):
            rater.rate(image, channel_order="BGR")
        wall += time.perf_counter() - start
        cpu += own_cpu_seconds() - started_cpu
    return wall / (repeats * len(files)), cpu / (repeats * len(files))


def network_seconds(rater: vyr.Rater, repeats: int = 300) -> tuple[float, float]:
    """Wall and CPU seconds per image of rating a small image from memory: with next to no
    pixels to decode, resize or search, this is what the networks and the tagger cost."""
    image = np.random.default_rng(1).integers(0, 256, (64, 96, 3), dtype=np.uint8)
    rater.rate(image)
    start, cpu = time.perf_counter(), own_cpu_seconds()
    for _ in range(repeats):
        rater.rate(image)
    return (time.perf_counter() - start) / repeats, (own_cpu_seconds() - cpu) / repeats


def total(first: tuple[float, float], second: tuple[float, float]) -> tuple[float, float]:
    return first[0] + second[0], first[1] + second[1]


def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 60
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else len(os.sched_getaffinity(0))
    sources = [SAMPLES / f"{name}.jpg" for name in SOURCES]
    with tempfile.TemporaryDirectory() as work:
        jpeg, ppm = Path(work) / "jpeg", Path(work) / "ppm"
        tool("copies", count, WIDTH, HEIGHT, jpeg, *sources)
        tool("ppm-copies", len(sources), WIDTH, HEIGHT, ppm, *sources)
        jpeg_files = vyr.find_image_files([jpeg])
        ppm_files = sorted(str(file) for file in ppm.iterdir())
        for file in jpeg_files:  # into the page cache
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
            rated_jpeg = rate_seconds(rater, jpeg_files)
            figures = [
                ("decode JPEG whole", jpeg_whole),
                ("decode JPEG reduced", jpeg_reduced),
                ("rate JPEG, decoded reduced", rated_jpeg),
            ]
            if workers == 1:
                wall, cpu = full_size_seconds(rater, ppm_files)
                full_size = (wall * count, cpu * count)
                wall, cpu = network_seconds(rater)
                figures += [
                    ("rate full size from memory", full_size),
                    ("rate JPEG decoded whole (sum)", total(jpeg_whole, full_size)),
                    ("networks and tagger (96x64 image)", (wall * count, cpu * count)),
                ]
            print(f"-- jobs {workers}")
            print(f"{'':34} {'CPU ms':>8} {'images/CPU-s':>13} {'images/s':>9}")
            for name, (wall, cpu) in figures:
                print(f"{name:34} {cpu / count * 1000:8.1f} {count / cpu:13.2f} "
                      f"{count / wall:9.2f}")

if __name__ == "__main__":
    main()
