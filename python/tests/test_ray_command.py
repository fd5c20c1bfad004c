"""`python -m vyr.ray rate` as a user types it, without a cluster of their own: it starts one on
this machine and stops it, rates as the command-line host does (odd names and failed files
included), and writes to standard error only what the host writes there, with a progress line
on a terminal."""

from __future__ import annotations

import os
import pty
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

from conftest import SAMPLES, host_program

PHOTOGRAPHS = ["fruits.jpg", "messi5.jpg", "orange.jpg", "pic1.png", "HappyFish.jpg"]


@pytest.fixture(scope="module")
def folder(tmp_path_factory) -> Path:
    """Photographs, one under a name that is not UTF-8, and two files that fail, one of them
    under such a name too."""
    folder = tmp_path_factory.mktemp("photographs")
    for name in PHOTOGRAPHS:
        shutil.copy(SAMPLES / name, folder / name)
    raw = os.fsencode(folder)
    shutil.copy(SAMPLES / "baboon.jpg", raw + b"/caf\xe9.jpg")
    (folder / "notes.jpg").write_text("not an image")
    with open(raw + b"/odd\xff.png", "wb") as broken:
        broken.write(b"\x89PNG\r\n\x1a\n")
    return folder


@pytest.fixture
def ray_environment():
    """The environment of a run, with Ray's session files under a folder of the test's own
    (short: Ray's socket paths must fit in 107 bytes), so that its processes can be found."""
    root = tempfile.mkdtemp(prefix="vyr-ray-", dir="/tmp")
    environment = {**os.environ, "RAY_TMPDIR": root, "RAY_USAGE_STATS_ENABLED": "0"}
    yield environment, root
    shutil.rmtree(root, ignore_errors=True)


def processes_naming(text: str) -> list[str]:
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                line = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
            except OSError:
                continue
            if text in line:
                found.append(line)
    return found


def command(*arguments: str) -> list[str]:
    return [sys.executable, "-m", "vyr.ray", "rate", *arguments]


def test_rates_on_a_cluster_of_its_own_as_the_host_rates(folder, tmp_path, ray_environment):
    environment, ray_root = ray_environment
    # Quiet: the host's error lines alone, without its closing account of the run.
    host = subprocess.run([os.fspath(host_program()), "rate", "--format", "jsonl", "--no-grouping",
                           "--quiet", folder],
                          capture_output=True, check=False)
    assert host.returncode == 1 and host.stderr.count(b"vyr: error: ") == 2
    output = tmp_path / "ratings.jsonl"
    finished = subprocess.run(command(os.fspath(folder), "--output", os.fspath(output)),
                              capture_output=True, check=False, env=environment, timeout=600)
    assert finished.returncode == 1
    # Only the host's own lines: no error-level or other line of Ray's, no progress off a
    # terminal.
    assert finished.stderr == host.stderr
    # The ratings as the host prints them; the host's lines for files it did not rate
    # ("notRated") are its own account, which the Ray output does not hold.
    rated = b"".join(line for line in host.stdout.splitlines(keepends=True)
                     if b'"notRated":' not in line)
    assert output.read_bytes() == rated
    assert b'"pathBytes":' in rated and rated.count(b"\n") == len(PHOTOGRAPHS) + 1
    # The cluster it started is gone with it.
    assert os.listdir(ray_root), "Ray kept its session elsewhere"
    assert processes_naming(ray_root) == []


def test_shows_progress_on_a_terminal_apart_from_the_error_lines(folder, tmp_path, ray_environment):
    environment, _ = ray_environment
    total = len(PHOTOGRAPHS) + 3

    def on_a_terminal(*options: str) -> tuple[int, str]:
        main, terminal = pty.openpty()
        with subprocess.Popen(
            command(os.fspath(folder), "--output", os.fspath(tmp_path / "out.parquet"), *options),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=terminal,
            env=environment,
        ) as process:
            os.close(terminal)
            shown = b""
            while True:
                try:
                    chunk = os.read(main, 4096)
                except OSError:  # the terminal's other end is closed
                    break
                if not chunk:
                    break
                shown += chunk
            status = process.wait(timeout=600)
        os.close(main)
        return status, shown.decode("utf-8", "replace")

    status, shown = on_a_terminal()
    assert status == 1
    assert f"\r\x1b[Krated 1 of {total}" in shown and f"rated {total} of {total}" in shown
    # Each error line is written on the cleared progress line and ends its line; the progress
    # line is cleared at the end.
    assert shown.count("\r\x1b[Kvyr: error: ") == shown.count("vyr: error: ") == 2
    for line in shown.split("\n"):
        if "vyr: error: " in line:
            assert line.rsplit("\r\x1b[K", 1)[1].startswith("vyr: error: ")
    assert shown.endswith("\r\x1b[K")
    status, quiet = on_a_terminal("--quiet")
    assert status == 1 and "rated" not in quiet and quiet.count("vyr: error: ") == 2


def test_an_empty_folder_gives_an_empty_output_without_a_cluster(tmp_path, ray_environment):
    environment, ray_root = ray_environment
    (tmp_path / "empty").mkdir()
    output = tmp_path / "ratings.jsonl"
    finished = subprocess.run(command(os.fspath(tmp_path / "empty"), "--output", os.fspath(output)),
                              capture_output=True, check=False, env=environment, timeout=120)
    assert (finished.returncode, finished.stderr, output.read_bytes()) == (0, b"", b"")
    assert os.listdir(ray_root) == []


def test_help_shows_examples_and_exit_statuses():
    finished = subprocess.run(command("--help"), capture_output=True, text=True, check=True)
    assert "python -m vyr.ray rate ~/Pictures --output ratings.parquet" in finished.stdout
    assert "exit status: 0 every image rated, 1 some failed" in finished.stdout
