"""The Python rater rates as the command-line host does, takes NumPy images, rejects what it
cannot rate with the library's message, and rates on many threads at once."""

from __future__ import annotations

import os
import subprocess
import threading
from pathlib import Path

import numpy as np
import pytest

import vyr
from conftest import ROOT, SAMPLES, host_program, host_ratings, textured_image, write_netpbm


def as_host_line(rating: vyr.Rating) -> dict:
    return dict(rating.record)


def test_rates_files_exactly_as_the_host_prints_them(rater, sample_photographs):
    expected = host_ratings(sample_photographs)
    assert [line["path"] for line in expected] == sample_photographs
    one_by_one = [as_host_line(rater.rate(path)) for path in sample_photographs]
    in_parallel = [as_host_line(rating) for rating in rater.rate_many(sample_photographs)]
    # Equal floats print the same digits: the host prints each score's shortest exact form.
    assert one_by_one == expected
    assert in_parallel == expected


def test_rating_fields_come_from_the_host_record(rater, sample_photographs):
    rating = rater.rate(Path(sample_photographs[0]))
    assert rating.path == sample_photographs[0]
    assert rating.score == rating.record["score"]
    assert [(tag.name, tag.score) for tag in rating.tags] == [
        (tag["name"], tag["score"]) for tag in rating.record["tags"]
    ]
    assert rating.tags[0] == vyr.Tag("Quality score", rating.score)
    assert rating.faces == rating.record["faces"]
    assert rating.causes == rating.record.get("causes")


def test_the_default_configuration_is_the_packaged_host_configuration(sample_photographs):
    packaged = Path(vyr.DEFAULT_CONFIGURATION)
    assert packaged.read_bytes() == (ROOT / "data" / "vyr-host.json").read_bytes()
    given = vyr.Rater(config=ROOT / "data" / "vyr-host.json", jobs=1)
    default = vyr.Rater(jobs=1)
    assert default.rate(sample_photographs[1]).record == given.rate(sample_photographs[1]).record


@pytest.mark.parametrize("channels", [3, 1], ids=["bgr", "grey"])
def test_rates_an_array_as_the_host_rates_the_same_pixels(rater, tmp_path, channels):
    image = textured_image(seed=channels, height=300, width=420, channels=channels)
    file = tmp_path / ("image.ppm" if channels == 3 else "image.pgm")
    write_netpbm(file, image)
    (expected,) = host_ratings([os.fspath(file)])
    del expected["path"]
    rating = rater.rate(image)
    assert rating.path is None
    assert dict(rating.record) == expected


def test_rates_a_strided_array_as_its_contiguous_copy(rater):
    image = textured_image(seed=7, height=320, width=480, channels=3)
    views = [image[::2, ::2], image[:, ::-1], image[20:300, 30:450], np.asfortranarray(image)]
    for view in views:
        assert rater.rate(view).record == rater.rate(np.ascontiguousarray(view)).record


@pytest.mark.parametrize(
    "array, complaint",
    [
        (np.zeros((64, 64, 3), np.float32), "another type than uint8"),
        (np.zeros((64, 64, 3), np.uint16), "another type than uint8"),
        (np.zeros((64, 64, 4), np.uint8), "got shape (64, 64, 4)"),
        (np.zeros((64, 64, 1), np.uint8), "got shape (64, 64, 1)"),
        (np.zeros(64, np.uint8), "got shape (64,)"),
        (np.zeros((2, 64, 64, 3), np.uint8), "got shape (2, 64, 64, 3)"),
        (np.zeros((0, 64, 3), np.uint8), "empty image of shape (0, 64, 3)"),
    ],
    ids=["float32", "uint16", "four-channels", "one-channel-axis", "flat", "batch", "empty"],
)
def test_rejects_an_array_it_cannot_rate(rater, array, complaint):
    with pytest.raises(ValueError, match="expected a uint8 array of shape") as raised:
        rater.rate(array)
    assert complaint in str(raised.value)


def test_rejects_what_is_neither_a_path_nor_an_array(rater):
    with pytest.raises(TypeError, match="expected a path or a NumPy array, got list"):
        rater.rate([[0, 0, 0]])


def test_a_file_it_cannot_rate_raises_the_error_the_host_prints(rater, tmp_path):
    truncated = tmp_path / "truncated.jpg"
    truncated.write_bytes((SAMPLES / "fruits.jpg").read_bytes()[:5000])
    not_an_image = tmp_path / "notes.jpg"
    not_an_image.write_text("not an image")
    broken = [os.fspath(tmp_path / "missing.jpg"), os.fspath(truncated), os.fspath(not_an_image)]
    host = subprocess.run([os.fspath(host_program()), "rate", *broken],
                          capture_output=True, text=True, check=False)
    printed = [line.removeprefix("vyr: error: ") for line in host.stderr.splitlines()]
    assert len(printed) == 3 and printed[0] == f"{broken[0]}: does not exist"
    for file, message in zip(broken, printed):
        with pytest.raises(vyr.RatingError) as raised:
            rater.rate(file)
        assert str(raised.value) == message


def test_rating_many_files_reports_each_failure_and_rates_the_others(
    rater, sample_photographs, tmp_path
):
    missing = os.fspath(tmp_path / "missing.jpg")
    paths = [sample_photographs[0], missing, sample_photographs[1]]
    outcomes = rater.rate_outcomes(paths)
    assert [error for _, error in outcomes] == [None, "does not exist", None]
    assert [rating.path for rating, _ in outcomes if rating] == [paths[0], paths[2]]
    assert outcomes[2][0].record == rater.rate(paths[2]).record
    with pytest.raises(vyr.RatingError, match=f"^{missing}: does not exist$"):
        rater.rate_many(paths)


@pytest.mark.parametrize(
    "content",
    [None, "{", '{"networks": []}', (ROOT / "data" / "vyr-host.json").read_text().replace(
        '"threshold": 0.3', '"threshold": 0.9')],
    ids=["missing-file", "not-json", "missing-keys", "thresholds-out-of-order"],
)
def test_a_faulty_configuration_raises_the_message_the_host_prints(
    tmp_path, content, sample_photographs
):
    config = tmp_path / "vyr-host.json"
    if content is not None:
        config.write_text(content)
    host = subprocess.run(
        [os.fspath(host_program()), "rate", "--config", os.fspath(config), sample_photographs[0]],
        capture_output=True, text=True, check=False)
    assert host.returncode == 2
    printed = host.stderr.removeprefix("vyr: configuration error: ").rstrip("\n")
    with pytest.raises(vyr.ConfigurationError) as raised:
        vyr.Rater(config=config)
    assert str(raised.value) == printed
    with pytest.raises(vyr.ConfigurationError) as checked:
        vyr.check_configuration(config)
    assert str(checked.value) == printed


@pytest.mark.parametrize("jobs", [0, -1, 1.5, True])
def test_rejects_jobs_that_are_not_a_positive_whole_number(jobs):
    with pytest.raises(ValueError, match="jobs must be"):
        vyr.Rater(jobs=jobs)


def test_threads_rating_at_once_get_what_one_thread_gets(rater, sample_photographs):
    images = [textured_image(seed, 240, 320, 3 if seed % 2 else 1) for seed in range(4)]
    work = sample_photographs + images
    expected = [rater.rate(item).record for item in work]
    results: dict[int, list] = {}
    start = threading.Barrier(8)

    def rate_all(thread: int) -> None:
        start.wait()
        # Each thread goes through the work from another starting point, so that different
        # images are rated at the same moment.
        order = [(thread + step) % len(work) for step in range(len(work))]
        ratings = {index: rater.rate(work[index]).record for index in order}
        results[thread] = [ratings[index] for index in range(len(work))]

    threads = [threading.Thread(target=rate_all, args=(thread,)) for thread in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(results[thread] == expected for thread in range(8))


def test_rate_many_runs_beside_other_threads_rating(rater, sample_photographs):
    expected = [rater.rate(path).record for path in sample_photographs]
    many: list = []
    other = threading.Thread(target=lambda: many.extend(rater.rate_many(sample_photographs * 3)))
    other.start()
    single = [rater.rate(path).record for path in reversed(sample_photographs)]
    other.join()
    assert single == expected[::-1]
    assert [rating.record for rating in many] == expected * 3
