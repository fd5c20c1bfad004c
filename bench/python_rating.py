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

import vyr

ROOT = Path(__file__).resolve().parents[1]
TOOL = ROOT / "build/release/bench/vyr_camera_photographs"
SAMPLES = Path("/usr/share/doc/opencv-doc/examples/data")
SOURCES = ["baboon", "fruits", "building", "messi5", "home", "starry_night", "butterfly",
           "orange", "apple", "HappyFish"]
WIDTH, HEIGHT = 6000, 4000


def tool(*arguments: object) -> str:
    return subprocess.run([TOOL, *map(str, arguments)], check=True, capture_output=True,
                          text=True).stdout


def decode_seconds(jobs: int, folder: Path, reduced: bool) -> float:
    extra = ["768", "512"] if reduced else []
    return float(tool("decode-reduced" if reduced else "decode", jobs, folder, *extra).split()[1])


def cpu_seconds() -> float:
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def rate_seconds(rater: vyr.Rater, files: list[str]) -> tuple[float, float]:
    """Wall and CPU seconds of rating the files."""
    start, cpu = time.perf_counter(), cpu_seconds()
    outcomes = rater.rate_outcomes(files)
    seconds = time.perf_counter() - start, cpu_seconds() - cpu
    failed = [error for _, error in outcomes if error]
    if failed:
        sys.exit(f"{len(failed)} files failed: {failed[0]}")
    return seconds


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
              f"{WIDTH}x{HEIGHT}, seconds per image on one core, images/s at {jobs} jobs")
        for workers in (1, jobs):
            rater = vyr.Rater(jobs=workers)
            rate_seconds(rater, jpeg_files[:workers])  # the first images warm the engine
            jpeg_whole = decode_seconds(workers, jpeg, reduced=False)
            jpeg_reduced = decode_seconds(workers, jpeg, reduced=True)
            png_whole = decode_seconds(workers, png, reduced=False)
            rated_jpeg, cpu_jpeg = rate_seconds(rater, jpeg_files)
            rated_png, cpu_png = rate_seconds(rater, png_files)
            beyond_whole = rated_png - png_whole
            figures = [
                ("decode JPEG whole", jpeg_whole),
                ("decode JPEG reduced", jpeg_reduced),
                ("rate JPEG, decoded reduced", rated_jpeg),
                ("  beyond its decoding", rated_jpeg - jpeg_reduced),
                ("decode PNG whole", png_whole),
                ("rate PNG, decoded whole", rated_png),
                ("  beyond its decoding", beyond_whole),
                ("rate JPEG decoded whole (sum)", jpeg_whole + beyond_whole),
            ]
            print(f"-- jobs {workers}: cores used rating JPEG {cpu_jpeg / rated_jpeg:.1f}, "
                  f"PNG {cpu_png / rated_png:.1f}")
            for name, seconds in figures:
                per_image = seconds / count
                print(f"{name:32} {per_image * 1000 * workers:9.1f} ms/image/core "
                      f"{1 / per_image:9.2f} images/s")


if __name__ == "__main__":
    main()
