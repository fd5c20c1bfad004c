"""The rater and its plain result records."""

from __future__ import annotations

import os
import sys
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field
from importlib import resources
from types import MappingProxyType
from typing import TYPE_CHECKING, Any, Iterable, Literal, Mapping, TypeGuard, Union

import numpy as np

from . import _vyr

if TYPE_CHECKING:
    import PIL.Image

#: The host configuration installed with the package: the default network and tag definitions.
DEFAULT_CONFIGURATION = str(resources.files(__package__) / "data" / "vyr-host.json")

#: A file's path, as the os module takes it.
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class RatingError(RuntimeError):
    """An image that cannot be rated. ``str(error)`` is the host's error line without its
    "vyr: error: " (``PATH: REASON`` for a file); ``path`` is the file's path as given (None for
    an image in memory) and ``reason`` the reason alone."""

    def __init__(self, reason: str, path: str | bytes | None = None):
        shown = reason if path is None else f"{os.fsdecode(path)}: {reason}"
        super().__init__(shown)
        self.path = path
        self.reason = reason


@dataclass(frozen=True)
class Tag:
    """A tag of the tag definitions and its score."""

    name: str
    score: float


@dataclass(frozen=True)
class Rating:
    """The rating of one image: the network's score (0 to 1, higher is better), the tags with
    their scores (the rated tag first, then the low or high quality and the closed-eyes tags),
    the faces found as the host reports them (each a dict with its "box", "confidence" and eyes)
    and the causes of a low rating where the network reports them (None otherwise).

    ``record`` holds every field as the command-line host's JSON Lines output gives it
    (``vyr rate --format jsonl``), the path included for a file, read-only: fields the host
    adds appear there first.
    """

    score: float
    tags: tuple[Tag, ...]
    faces: Any
    causes: Any
    path: str | bytes | None
    record: Mapping[str, Any] = field(repr=False)

    @classmethod
    def from_record(cls, record: Mapping[str, Any], path: str | bytes | None = None) -> Rating:
        """The rating of a record as the host writes it; ``path`` is the file's path as the
        caller gave it (``record["path"]`` shows a name that is not UTF-8 with replacement
        characters, and ``record["pathBytes"]`` then holds its bytes, percent-encoded)."""
        return cls(
            score=record["score"],
            tags=tuple(Tag(tag["name"], tag["score"]) for tag in record["tags"]),
            faces=record.get("faces"),
            causes=record.get("causes"),
            path=path if path is not None else record.get("path"),
            record=MappingProxyType(dict(record)),
        )


def _default_jobs() -> int:
    # The cores this process may run on, which a container or a scheduler may have narrowed.
    return min(len(os.sched_getaffinity(0)), _vyr.MAXIMUM_JOBS)


ChannelOrder = Literal["RGB", "BGR"]

#: What :meth:`Rater.rate` takes: an image file's path (``str``, ``bytes`` or ``os.PathLike``),
#: a NumPy ``uint8`` array, or a PIL image.
Image = Union[PathLike, np.ndarray, "PIL.Image.Image"]


def _is_path(image: object) -> TypeGuard[PathLike]:
    return isinstance(image, (str, bytes, os.PathLike))


def _is_pil_image(image: object) -> TypeGuard[PIL.Image.Image]:
    # PIL is not a dependency: an object can only be a PIL image once PIL is imported.
    pil = sys.modules.get("PIL.Image")
    return pil is not None and isinstance(image, pil.Image)


def _array_of_pil_image(image: PIL.Image.Image) -> np.ndarray:
    """The image's pixels as an RGB or grey uint8 array, checked for size before any copy."""
    width, height = image.size
    if width * height > _vyr.MAXIMUM_PIXELS:
        raise ValueError(
            f"the image of {width} x {height} pixels has {width * height} pixels, more than the "
            f"{_vyr.MAXIMUM_PIXELS} that are rated"
        )
    # Grey stays grey; every other mode (palette, alpha, CMYK, 16 bits) is brought to 8-bit RGB
    # by PIL's own conversion, as the host drops alpha and keeps 8 bits.
    grey = image.mode in ("1", "L", "LA")
    return np.asarray(image.convert("L" if grey else "RGB"))


def _check_channel_order(channel_order: str) -> None:
    if channel_order not in ("RGB", "BGR"):
        raise ValueError(f'channel_order must be "RGB" or "BGR", got {channel_order!r}')


def _check_image_type(image: object) -> None:
    if not (_is_path(image) or isinstance(image, np.ndarray) or _is_pil_image(image)):
        raise TypeError(
            "expected a path, a NumPy array or a PIL image, got " + type(image).__name__
        )


class Rater:
    """The networks and the tag definitions of a host configuration, loaded once.

    ``config`` is a host configuration file as ``vyr rate --config`` takes it (default: the
    packaged one, :data:`DEFAULT_CONFIGURATION`); ``jobs`` is how many images
    :meth:`rate_many` rates at once, from 1 to 1024 as ``vyr rate --jobs`` (default: the cores
    this process may use). Every method may be called from many threads at once; each releases
    the GIL while it rates.

    Raises :class:`ConfigurationError` naming the faulty file or key.
    """

    def __init__(self, config: PathLike | None = None, jobs: int | None = None):
        jobs = _default_jobs() if jobs is None else jobs
        if isinstance(jobs, bool) or not isinstance(jobs, int) or not 1 <= jobs <= _vyr.MAXIMUM_JOBS:
            raise ValueError(
                f"jobs must be a whole number from 1 to {_vyr.MAXIMUM_JOBS}, got {jobs!r}"
            )
        self._native = _vyr._Rater(DEFAULT_CONFIGURATION if config is None else config, jobs)

    @property
    def jobs(self) -> int:
        return self._native.jobs

    def rate(self, image: Image, *, channel_order: ChannelOrder = "RGB") -> Rating:
        """Rates one image:

        - an image file's path (``str``, ``bytes`` or ``os.PathLike``), decoded as the host
          decodes it;
        - a NumPy uint8 array of shape (height, width, 3) or (height, width) grey, any strides.
          Its channels are in RGB order, as PIL, imageio, scikit-image and Matplotlib give
          them; ``channel_order="BGR"`` for arrays in OpenCV's order (``cv2.imread``);
        - a PIL image (grey modes rated grey, every other mode converted to RGB).

        Raises :class:`RatingError` with the path and the reason when the image cannot be rated,
        ValueError for an array of another type or shape or of more pixels than a file may
        have (:data:`vyr.MAXIMUM_PIXELS`), TypeError for anything else.
        """
        _check_channel_order(channel_order)
        if _is_path(image):
            path = os.fspath(image)
            return _rating_or_raise(self._native.rate_file(path), path)
        if _is_pil_image(image):
            image, channel_order = _array_of_pil_image(image), "RGB"
        if isinstance(image, np.ndarray):
            return _rating_or_raise(self._native.rate_image(image, channel_order == "BGR"), None)
        _check_image_type(image)
        raise AssertionError("unreachable")

    def rate_many(
        self, images: Iterable[Image], *, channel_order: ChannelOrder = "RGB"
    ) -> list[Rating | Exception]:
        """Rates many images on the rater's jobs, the GIL released, and returns one item per
        image, in their order: its :class:`Rating`, or the exception that :meth:`rate` would
        raise for it (:class:`RatingError`, or ValueError for an array it cannot rate), so that
        one bad image loses nothing of the others::

            for path, rated in zip(paths, rater.rate_many(paths)):
                if isinstance(rated, vyr.Rating): ...

        Images are of the kinds :meth:`rate` takes; a TypeError for an object of another kind
        is raised before any image is rated. Files are rated by at most ``jobs`` threads
        whatever their number, and images in memory by a pool of as many.
        """
        _check_channel_order(channel_order)
        images = list(images)
        for image in images:
            _check_image_type(image)
        results: list[Rating | Exception | None] = [None] * len(images)
        files = {index: os.fspath(image) for index, image in enumerate(images) if _is_path(image)}
        in_memory = [index for index in range(len(images)) if index not in files]
        outcomes = self._native.rate_files(list(files.values())) if files else []
        for (index, path), outcome in zip(files.items(), outcomes):
            results[index] = _rating_or_error(outcome, path)
        if in_memory:
            # Threads release the GIL while they rate; map() keeps at most the pool's images in
            # conversion at once (a PIL image's array is made in its own task).
            with ThreadPoolExecutor(max_workers=min(self.jobs, len(in_memory))) as pool:
                for index, result in zip(
                    in_memory,
                    pool.map(lambda image: self._outcome(image, channel_order),
                             [images[index] for index in in_memory]),
                ):
                    results[index] = result
        return results  # type: ignore[return-value]  # every slot is filled above

    def _outcome(self, image: Image, channel_order: ChannelOrder) -> Rating | Exception:
        try:
            return self.rate(image, channel_order=channel_order)
        except (RatingError, ValueError) as error:
            return error


_NativeOutcome = Union[tuple[dict[str, Any], None], tuple[None, str]]


def _rating_or_error(outcome: _NativeOutcome, path: str | bytes | None) -> Rating | RatingError:
    record, reason = outcome
    if record is not None:
        return Rating.from_record(record, path)
    assert reason is not None  # the native module gives a record or a reason
    return RatingError(reason, path)


def _rating_or_raise(outcome: _NativeOutcome, path: str | bytes | None) -> Rating:
    rated = _rating_or_error(outcome, path)
    if isinstance(rated, RatingError):
        raise rated
    return rated


def find_image_files(inputs: Iterable[PathLike]) -> list[str]:
    """The files that ``vyr rate`` would rate for these files and folders, in its order: folders
    searched recursively for JPEG, PNG, TIFF and WebP files in name order, named files kept."""
    return [os.fspath(path) for path in _vyr.find_image_files([os.fspath(p) for p in inputs])]
