"""The Python rater rates as the command-line host does, takes NumPy images, rejects what it
cannot rate with the library's message, and rates on many threads at once."""

from __future__ import annotations

import io
import os
import struct
import subprocess
import threading
import zlib
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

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


def as_given(image: np.ndarray, kind: str):
    """The BGR or grey fixture as a caller of that kind hands it over, with the options."""
    if kind == "rgb":
        return image[..., ::-1], {}
    if kind == "bgr":
        return image, {"channel_order": "BGR"}
    if kind == "pil":
        return Image.fromarray(np.ascontiguousarray(image[..., ::-1] if image.ndim == 3 else image)), {}
    return image, {}


@pytest.mark.parametrize(
    "kind, channels",
    [("rgb", 3), ("bgr", 3), ("grey", 1), ("pil", 3), ("pil", 1)],
    ids=["rgb-by-default", "bgr-when-asked", "grey", "pil-rgb", "pil-grey"],
)
def test_rates_an_image_in_memory_as_the_host_rates_the_same_pixels(
    rater, tmp_path, kind, channels
):
    image = textured_image(seed=channels, height=300, width=420, channels=channels)
    file = tmp_path / ("image.ppm" if channels == 3 else "image.pgm")
    write_netpbm(file, image)
    (expected,) = host_ratings([os.fspath(file)])
    del expected["path"]
    given, options = as_given(image, kind)
    rating = rater.rate(given, **options)
    assert rating.path is None
    assert dict(rating.record) == expected


def test_an_rgb_array_read_as_bgr_is_another_image(rater):
    # The channel order matters to the network, so that a swap cannot pass unnoticed.
    rgb = textured_image(seed=3, height=300, width=420, channels=3)[..., ::-1]
    assert rater.rate(rgb).score != rater.rate(rgb, channel_order="BGR").score


@pytest.mark.parametrize("mode, rated_as", [("RGBA", "RGB"), ("P", "RGB"), ("CMYK", "RGB"),
                                            ("LA", "L"), ("1", "L")])
def test_pil_images_of_other_modes_are_rated_as_their_8_bit_conversion(rater, mode, rated_as):
    image = Image.fromarray(textured_image(seed=5, height=200, width=300, channels=3))
    converted = np.asarray(image.convert(mode).convert(rated_as))
    assert converted.ndim == (3 if rated_as == "RGB" else 2)
    assert rater.rate(image.convert(mode)).record == rater.rate(converted).record


def test_rates_a_strided_array_as_its_contiguous_copy(rater):
    image = textured_image(seed=7, height=320, width=480, channels=3)
    row = np.ascontiguousarray(image[100])
    overlapping = np.lib.stride_tricks.as_strided(
        image, shape=(200, 480, 3), strides=(image.strides[0] // 2, 3, 1), writeable=False)
    views = [
        image[::2, ::2],
        image[:, ::-1],
        image[::-1],
        image[20:300, 30:450],
        np.asfortranarray(image),
        np.broadcast_to(row, (400, 480, 3)),  # every row the same memory: a stride of 0
        overlapping,
        image[:, :30],
    ]
    for view in views:
        for order in ("RGB", "BGR"):
            assert (
                rater.rate(view, channel_order=order).record
                == rater.rate(np.ascontiguousarray(view), channel_order=order).record
            )


def test_an_array_of_more_pixels_than_a_file_may_have_is_refused_before_it_is_read(rater):
    limit = vyr.MAXIMUM_PIXELS
    assert limit == 2**28
    # A broadcast view: 7.5 GB of pixels that take one byte of memory.
    huge = np.broadcast_to(np.uint8(100), (50000, 50000, 3))
    with pytest.raises(ValueError, match=f"has 2500000000 pixels, more than the {limit}"):
        rater.rate(huge)
    with pytest.raises(ValueError, match=f"more than the {limit}"):
        rater.rate(np.broadcast_to(np.uint8(1), (limit // 4 + 1, 4)))
    with pytest.raises(ValueError, match=f"more than the {limit}"):
        rater.rate(Image.new("1", (limit // 16384 + 1, 16384)))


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


def test_rejects_what_is_neither_a_path_nor_an_image(rater):
    with pytest.raises(TypeError, match="expected a path, a NumPy array or a PIL image, got list"):
        rater.rate([[0, 0, 0]])
    with pytest.raises(TypeError, match="got int"):
        rater.rate_many(["a.jpg", 3])
    with pytest.raises(ValueError, match='channel_order must be "RGB" or "BGR", got \'rgb\''):
        rater.rate(np.zeros((8, 8, 3), np.uint8), channel_order="rgb")


def png_with_garbled_pixels(png: bytes) -> bytes:
    """The PNG with its compressed pixels garbled under a right chunk checksum: libpng finds the
    fault only while it inflates them, and prints its own "libpng error: ..." line."""
    data = bytearray(png)
    position = data.index(b"IDAT")
    length = int.from_bytes(data[position - 4:position], "big")
    # The zlib header (2 bytes) and its checksum (4) stay.
    for index in range(position + 4 + 2, position + length):
        data[index] ^= 0x5A
    checksum = zlib.crc32(bytes(data[position:position + 4 + length]))
    data[position + 4 + length:position + 8 + length] = checksum.to_bytes(4, "big")
    return bytes(data)


def tiff_with_a_strip_beyond_its_end() -> bytes:
    """A little-endian TIFF of 64 x 48 grey pixels whose one strip lies beyond its end, which
    OpenCV's TIFF codec reports on the standard error."""
    entries = [(256, 3, 1, 64), (257, 3, 1, 48), (258, 3, 1, 8), (259, 3, 1, 5), (262, 3, 1, 1),
               (273, 4, 1, 100000), (277, 3, 1, 1), (278, 3, 1, 48), (279, 4, 1, 500)]
    tiff = bytearray(b"II*\x00\x08\x00\x00\x00") + len(entries).to_bytes(2, "little")
    for tag, kind, count, value in entries:
        tiff += struct.pack("<HHII", tag, kind, count, value)
    return bytes(tiff + bytes(4) + b"\x55" * 600)


def test_a_file_it_cannot_rate_raises_the_error_the_host_prints(rater, tmp_path, capfd):
    truncated = tmp_path / "truncated.jpg"
    truncated.write_bytes((SAMPLES / "fruits.jpg").read_bytes()[:5000])
    not_an_image = tmp_path / "notes.jpg"
    not_an_image.write_text("not an image")
    whole = io.BytesIO()
    Image.fromarray(textured_image(3, 60, 90, 3)).save(whole, format="PNG")
    garbled = tmp_path / "garbled.png"
    garbled.write_bytes(png_with_garbled_pixels(whole.getvalue()))
    strip = tmp_path / "strip.tif"
    strip.write_bytes(tiff_with_a_strip_beyond_its_end())
    broken = [os.fspath(path) for path in
              (tmp_path / "missing.jpg", truncated, not_an_image, garbled, strip)]
    # Quiet: the host's error lines alone, without its closing account of the run.
    host = subprocess.run([os.fspath(host_program()), "rate", "--quiet", *broken],
                          capture_output=True, text=True, check=False)
    printed = [line.removeprefix("vyr: error: ") for line in host.stderr.splitlines()]
    assert len(printed) == 5 and printed[0] == f"{broken[0]}: does not exist"
    # The decoder libraries' own words end the error of the file they could not read.
    assert printed[3].startswith(f"{broken[3]}: is damaged or cannot be read (libpng error: ")
    assert printed[4].startswith(f"{broken[4]}: is damaged or cannot be read (")
    capfd.readouterr()
    for file, message in zip(broken, printed):
        with pytest.raises(vyr.RatingError) as raised:
            rater.rate(file)
        assert str(raised.value) == message
    assert [str(failure) for failure in rater.rate_many(broken)] == printed
    # Nothing of theirs is printed beside the errors.
    assert capfd.readouterr().err == ""


def test_rate_many_gives_one_rating_or_one_error_per_image_in_order(
    rater, sample_photographs, tmp_path
):
    missing = os.fspath(tmp_path / "missing.jpg")
    array = textured_image(seed=2, height=200, width=300, channels=3)
    images = [
        sample_photographs[0],
        missing,
        array,
        np.zeros((10, 10, 4), np.uint8),
        Path(sample_photographs[1]),
        Image.fromarray(array),
        os.fsencode(sample_photographs[2]),
    ]
    rated = rater.rate_many(images)
    assert [type(item) for item in rated] == [
        vyr.Rating, vyr.RatingError, vyr.Rating, ValueError, vyr.Rating, vyr.Rating, vyr.Rating]
    assert str(rated[1]) == f"{missing}: does not exist"
    assert (rated[1].path, rated[1].reason) == (missing, "does not exist")
    assert "got shape (10, 10, 4)" in str(rated[3])
    assert [rated[index].record for index in (0, 2, 4, 5, 6)] == [
        rater.rate(images[index]).record for index in (0, 2, 4, 5, 6)]
    assert rated[4].path == sample_photographs[1] and rated[6].path == images[6]
    assert rater.rate_many([]) == []


def thread_count() -> int:
    with open("/proc/self/status", encoding="ascii") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("Threads:"))


def test_rate_many_rates_any_number_of_files_on_at_most_jobs_threads(tmp_path):
    rater = vyr.Rater(jobs=2)
    photograph = tmp_path / "small.ppm"
    write_netpbm(photograph, textured_image(seed=4, height=60, width=90, channels=3))
    # Everything the engine starts once is started by a first run.
    rater.rate_many([photograph] * 8)
    before = thread_count()
    most = before
    running = True

    def watch() -> None:
        nonlocal most
        while running:
            most = max(most, thread_count())

    watcher = threading.Thread(target=watch)
    watcher.start()
    try:
        rated = rater.rate_many([photograph] * 2000)
    finally:
        running = False
        watcher.join()
    assert all(isinstance(item, vyr.Rating) for item in rated) and len(rated) == 2000
    # The watcher itself, and the two workers.
    assert most <= before + 1 + rater.jobs


def test_a_file_name_that_is_not_utf8_is_rated_and_named_as_the_host_names_it(
    rater, sample_photographs, tmp_path
):
    name = os.fsencode(tmp_path) + b"/caf\xe9 \xff.jpg"
    with open(name, "wb") as copy:
        copy.write(Path(sample_photographs[3]).read_bytes())
    (expected,) = host_ratings([os.fsdecode(name)])
    assert expected["path"].endswith("/caf\ufffd \ufffd.jpg")
    assert expected["pathBytes"].endswith("/caf%E9%20%FF.jpg")
    for given in (name, os.fsdecode(name)):
        rating = rater.rate(given)
        assert dict(rating.record) == expected and rating.path == given
        (many,) = rater.rate_many([given])
        assert dict(many.record) == expected
    # The message names the file as os.fsdecode does, so that its bytes print as they are.
    gone = os.fsencode(tmp_path) + b"/gone\xe9.jpg"
    with pytest.raises(vyr.RatingError) as raised:
        rater.rate(gone)
    (failed,) = rater.rate_many([gone])
    for error in (raised.value, failed):
        assert str(error) == f"{os.fsdecode(gone)}: does not exist"
        assert (error.path, error.reason) == (gone, "does not exist")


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


@pytest.mark.parametrize("jobs", [0, -1, 1.5, True, 1025, 10**6])
def test_rejects_jobs_out_of_the_command_lines_range(jobs):
    with pytest.raises(ValueError, match="jobs must be a whole number from 1 to 1024"):
        vyr.Rater(jobs=jobs)


def test_the_version_is_the_projects():
    project = (ROOT / "CMakeLists.txt").read_text()
    assert f"project(vyr VERSION {vyr.__version__}" in project
    assert vyr.library_version() == vyr.__version__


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
