"""Rating across a real two-node Ray cluster on this machine (two raylets on loopback): the
command rates as the command-line host does, a worker killed midway costs no image and doubles
none, and nothing of Ray's uses an address off loopback."""

from __future__ import annotations

import collections
import ipaddress
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

# Set before Ray is imported: no usage statistics, and a loopback address stays on loopback
# (by default Ray replaces 127.0.0.1 by this machine's outward address when it connects).
os.environ["RAY_USAGE_STATS_ENABLED"] = "0"
os.environ["RAY_ENABLE_WINDOWS_OR_OSX_CLUSTER"] = "0"

import pyarrow.parquet  # noqa: E402
from ray.cluster_utils import Cluster  # noqa: E402

from conftest import SAMPLES, host_ratings  # noqa: E402

IMAGE_COUNT = 240
# Real photographs of a few sizes, copied under distinct names into one folder.
PHOTOGRAPHS = ["fruits.jpg", "messi5.jpg", "home.jpg", "orange.jpg", "left01.jpg", "pic1.png"]


def descendants(root: int) -> set[int]:
    """The live processes started, directly or not, by process `root`."""
    children = collections.defaultdict(list)
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if fields[0] != "Z":
                children[int(fields[1])].append(int(entry.name))
    found, pending = set(), [root]
    while pending:
        for child in children[pending.pop()]:
            found.add(child)
            pending.append(child)
    return found


def command_line(pid: int) -> str:
    try:
        return Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode()
    except OSError:
        return ""


def is_loopback(endpoint: str) -> bool:
    host = endpoint.rsplit(":", 1)[0].strip("[]").split("%")[0].removeprefix("::ffff:")
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


class SocketWatch:
    """Samples `ss -tuanp` while the cluster runs and keeps every socket of the test's own
    processes (the cluster's, the drivers') whose local or remote end is off loopback; a
    listening socket's remote end is the wildcard."""

    def __init__(self):
        self.offending: list[str] = []
        self.samples = 0
        self.loopback_sockets_seen = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)

    def __enter__(self) -> SocketWatch:
        self._thread.start()
        return self

    def __exit__(self, *exception: object) -> None:
        self._stop.set()
        self._thread.join()

    def _watch(self) -> None:
        while not self._stop.is_set():
            self.sample()
            self._stop.wait(0.2)

    def sample(self) -> None:
        ours = descendants(os.getpid()) | {os.getpid()}
        listing = subprocess.run(["ss", "-tuanpH"], capture_output=True, text=True, check=True)
        for line in listing.stdout.splitlines():
            fields = line.split()
            if len(fields) < 7 or not any(f"pid={pid}," in fields[6] for pid in ours):
                continue
            state, local, peer = fields[1], fields[4], fields[5]
            listening = state in ("LISTEN", "UNCONN") and peer.rsplit(":", 1)[1] == "*"
            if is_loopback(local) and (listening or is_loopback(peer)):
                self.loopback_sockets_seen += 1
            else:
                self.offending.append(line)
        self.samples += 1


@pytest.fixture(scope="module")
def socket_watch():
    if shutil.which("ss") is None:
        pytest.fail("ss (iproute2) is needed to check the cluster's addresses")
    with SocketWatch() as watch:
        yield watch
    assert watch.offending == []
    assert watch.samples > 10 and watch.loopback_sockets_seen > 0


@pytest.fixture(scope="module")
def cluster(socket_watch):
    started_before = descendants(os.getpid())
    cluster = Cluster(
        initialize_head=True,
        head_node_args={"node_ip_address": "127.0.0.1", "num_cpus": 1, "include_dashboard": False},
    )
    cluster.add_node(node_ip_address="127.0.0.1", num_cpus=1)
    cluster.wait_for_nodes()
    yield cluster
    cluster.shutdown()
    deadline = time.monotonic() + 30
    while (left := descendants(os.getpid()) - started_before) and time.monotonic() < deadline:
        time.sleep(0.2)
    assert not left, [command_line(pid) for pid in left]


@pytest.fixture(scope="module")
def image_folder(tmp_path_factory) -> Path:
    folder = tmp_path_factory.mktemp("library")
    for number in range(IMAGE_COUNT):
        name = PHOTOGRAPHS[number % len(PHOTOGRAPHS)]
        shutil.copy(SAMPLES / name, folder / f"{number:04d}-{name}")
    return folder


@pytest.fixture(scope="module")
def host_lines(image_folder) -> list[dict]:
    lines = host_ratings([os.fspath(image_folder)])
    assert len(lines) == IMAGE_COUNT
    return lines


def without_nulls(value):
    if isinstance(value, dict):
        return {name: without_nulls(item) for name, item in value.items() if item is not None}
    if isinstance(value, list):
        return [without_nulls(item) for item in value]
    return value


def run_command(*arguments: str) -> subprocess.CompletedProcess:
    return subprocess.run(
        [sys.executable, "-m", "vyr.ray", "rate", *arguments],
        capture_output=True, text=True, check=False, timeout=600,
    )


def test_the_command_writes_parquet_with_the_hosts_fields_in_its_order(
    cluster, image_folder, host_lines, tmp_path
):
    output = tmp_path / "results.parquet"
    finished = run_command(
        os.fspath(image_folder), "--address", cluster.address, "--output", os.fspath(output)
    )
    assert finished.returncode == 0, finished.stderr
    # Parquet has a column for every field; a field the host leaves out of a line is null.
    assert [without_nulls(row) for row in pyarrow.parquet.read_table(output).to_pylist()] == host_lines


def test_the_command_writes_json_lines_for_a_list_of_files_and_reports_failures(
    cluster, image_folder, host_lines, tmp_path
):
    chosen = host_lines[:10]
    missing = os.fspath(tmp_path / "missing.jpg")
    listing = tmp_path / "files.txt"
    listing.write_text("\n".join([line["path"] for line in chosen[:5]] + [missing] +
                                 [line["path"] for line in chosen[5:]]) + "\n")
    output = tmp_path / "results.jsonl"
    finished = run_command(
        "--files-from", os.fspath(listing), "--address", cluster.address,
        "--output", os.fspath(output),
    )
    assert finished.returncode == 1
    assert f"vyr: error: {missing}: does not exist\n" in finished.stderr
    assert [json.loads(line) for line in output.read_text().splitlines()] == chosen


def map_workers() -> set[int]:
    return {pid for pid in descendants(os.getpid())
            if command_line(pid).startswith("ray::MapWorker")}


def test_a_worker_killed_midway_costs_no_image_and_rates_none_twice(
    cluster, image_folder, host_lines, tmp_path
):
    output = tmp_path / "results.jsonl"
    # Workers of earlier runs that may still be on their way out are not this run's.
    earlier = map_workers()
    command = subprocess.Popen(
        [sys.executable, "-m", "vyr.ray", "rate", os.fspath(image_folder),
         "--address", cluster.address, "--output", os.fspath(output)],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
    )
    killed, rows_before = None, 0
    deadline = time.monotonic() + 300
    # The JSON Lines file fills as results arrive: a worker is killed once some are written.
    while killed is None and command.poll() is None and time.monotonic() < deadline:
        if output.exists() and output.stat().st_size > 0 and (workers := map_workers() - earlier):
            killed = min(workers)
            rows_before = len(output.read_text().splitlines())
            os.kill(killed, signal.SIGKILL)
        time.sleep(0.05)
    _, errors = command.communicate(timeout=600)
    assert killed is not None, "the run ended before a worker could be killed"
    assert 0 < rows_before < IMAGE_COUNT
    assert killed not in map_workers()
    assert command.returncode == 0, errors
    # Every image once, in the host's order, with the host's fields.
    assert [json.loads(line) for line in output.read_text().splitlines()] == host_lines
