"""The map_batches class on its own: batches of paths and of decoded images become the host's
rating records, a failed image becomes an error row, and the batch's layout is checked; the
command checks its configuration before it connects to a cluster."""

from __future__ import annotations

import os
import subprocess
import sys

import numpy as np
import pytest

import vyr
import vyr.ray
from conftest import textured_image


@pytest.fixture(scope="module")
def rate_batches() -> vyr.ray.RateBatches:
    return vyr.ray.RateBatches(jobs=2)


def test_a_batch_of_paths_gets_the_raters_records_and_the_errors(
    rate_batches, rater, sample_photographs, tmp_path
):
    missing = str(tmp_path / "missing.jpg")
    odd = os.fsencode(tmp_path) + b"/odd\xe9.jpg"
    with open(odd, "wb") as copy:
        copy.write(open(sample_photographs[2], "rb").read())
    gone = os.fsencode(tmp_path) + b"/gone\xe9.jpg"
    # Bytes in one column, as Arrow keeps names that are not UTF-8.
    paths = np.array([os.fsencode(sample_photographs[0]), os.fsencode(missing),
                      os.fsencode(sample_photographs[1]), odd, gone], dtype=object)
    rows = rate_batches({"path": paths}).to_pylist()
    expected = [rater.rate(path).record for path in (sample_photographs[0], sample_photographs[1], odd)]
    shown_gone = os.fsdecode(tmp_path) + "/gone\ufffd.jpg"
    assert [row.pop("error") for row in rows] == [
        None, "does not exist", None, None, "does not exist"]
    assert rows[1]["path"] == missing and rows[1]["score"] is None
    assert rows[4]["path"] == shown_gone
    assert [rows[0], rows[2], rows[3]] == [{**record, "pathBytes": record.get("pathBytes")}
                                          for record in expected]
    assert rows[3]["pathBytes"].endswith("/odd%E9.jpg")


def test_a_batch_of_images_is_rated_in_its_channel_order(rater, rate_batches):
    rgb = [textured_image(seed, 200, 300, 3) for seed in range(3)]
    stacked = np.stack(rgb)
    expected = [dict(rater.rate(image).record) for image in rgb]
    as_rgb = rate_batches({"image": stacked, "path": np.array(["a", "b", "c"])}).to_pylist()
    assert [row.pop("path") for row in as_rgb] == ["a", "b", "c"]
    assert [row.pop("error") for row in as_rgb] == [None] * 3
    assert as_rgb == expected
    as_bgr = vyr.ray.RateBatches(jobs=1, channel_order="BGR")(
        {"image": stacked[..., ::-1]}
    ).to_pylist()
    assert [{k: v for k, v in row.items() if k != "error"} for row in as_bgr] == expected


def test_images_of_different_sizes_and_a_bad_one_in_one_batch(rater, rate_batches):
    images = np.empty(3, dtype=object)
    images[:] = [textured_image(1, 120, 90, 1), np.zeros((10, 10, 4), np.uint8),
                 textured_image(2, 90, 160, 3)]
    rows = rate_batches({"image": images}).to_pylist()
    assert rows[0]["score"] == rater.rate(images[0]).score
    assert "got shape (10, 10, 4)" in rows[1]["error"] and rows[1]["score"] is None
    assert rows[2]["score"] == rater.rate(images[2]).score


def test_rejects_a_batch_without_paths_or_images(rate_batches):
    with pytest.raises(ValueError, match='expected a "path" or an "image" column'):
        rate_batches({"file": np.array(["a.jpg"])})


def test_rejects_an_unknown_channel_order():
    with pytest.raises(ValueError, match='channel_order must be "RGB" or "BGR"'):
        vyr.ray.RateBatches(channel_order="BRG")


def test_the_command_names_a_faulty_configuration_before_it_connects(tmp_path):
    config = tmp_path / "missing.json"
    finished = subprocess.run(
        [sys.executable, "-m", "vyr.ray", "rate", os.fspath(tmp_path),
         "--config", os.fspath(config), "--address", "127.0.0.1:1",
         "--output", os.fspath(tmp_path / "ratings.jsonl")],
        capture_output=True, text=True, check=False, timeout=120,
    )
    assert finished.returncode == 2
    assert finished.stderr == f"vyr: configuration error: {config}: cannot be read\n"
