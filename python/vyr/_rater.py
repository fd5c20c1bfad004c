"""The rater and its plain result records."""

from __future__ import annotations

import os
from dataclasses import dataclass, field
from importlib import resources
from types import MappingProxyType
from typing import Any, Iterable, Mapping, Sequence

import numpy as np

from . import _vyr

#: The host configuration installed with the package: the default network and tag definitions.
DEFAULT_CONFIGURATION = os.fspath(resources.files(__package__) / "data" / "vyr-host.json")

PathLike = str | os.PathLike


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
    path: str | None
    record: Mapping[str, Any] = field(repr=False)

    @classmethod
    def from_record(cls, record: Mapping[str, Any]) -> Rating:
        return cls(
            score=record["score"],
            tags=tuple(Tag(tag["name"], tag["score"]) for tag in record["tags"]),
            faces=record.get("faces"),
            causes=record.get("causes"),
            path=record.get("path"),
            record=MappingProxyType(record),
        )


def _default_jobs() -> int:
    # The cores this process may run on, which a container or a scheduler may have narrowed.
    return len(os.sched_getaffinity(0))


def _with_path(record: dict[str, Any], path: PathLike) -> dict[str, Any]:
    record["path"] = os.fspath(path)
    return record


class Rater:
    """The networks and the tag definitions of a host configuration, loaded once.

    ``config`` is a host configuration file as ``vyr rate --config`` takes it (default: the
    packaged one, :data:`DEFAULT_CONFIGURATION`); ``jobs`` is how many images
    :meth:`rate_many` rates at once (default: the cores this process may use). Every method may
    be called from many threads at once; each releases the GIL while it rates.

    Raises :class:`ConfigurationError` naming the faulty file or key.
    """

    def __init__(self, config: PathLike | None = None, jobs: int | None = None):
        jobs = _default_jobs() if jobs is None else jobs
        if isinstance(jobs, bool) or not isinstance(jobs, int) or jobs < 1:
            raise ValueError(f"jobs must be a whole number of at least 1, got {jobs!r}")
        self._native = _vyr._Rater(DEFAULT_CONFIGURATION if config is None else config, jobs)

    @property
    def jobs(self) -> int:
        return self._native.jobs

    def rate(self, image: PathLike | np.ndarray) -> Rating:
        """Rates an image file (decoded as the host decodes it) or a decoded image: a NumPy
        uint8 array of shape (height, width, 3) in BGR order, as OpenCV gives it, or
        (height, width) grey.

        Raises :class:`RatingError` with the path and the reason when the image cannot be rated,
        ValueError for an array of another type or shape, TypeError for anything else.
        """
        if isinstance(image, np.ndarray):
            return Rating.from_record(self._native.rate_image(image))
        if isinstance(image, (str, os.PathLike)):
            return Rating.from_record(_with_path(self._native.rate_file(image), image))
        raise TypeError(f"expected a path or a NumPy array, got {type(image).__name__}")

    def rate_many(self, paths: Iterable[PathLike]) -> list[Rating]:
        """Rates image files on the rater's jobs, the GIL released, and returns their ratings in
        the order of ``paths``.

        Every file is rated before the first failure, in that order, is raised as
        :class:`RatingError` with its path and reason; :meth:`rate_outcomes` reports each file's
        failure instead.
        """
        paths = list(paths)
        ratings = []
        for path, (rating, error) in zip(paths, self.rate_outcomes(paths)):
            if error is not None:
                raise _vyr.RatingError(f"{os.fspath(path)}: {error}")
            ratings.append(rating)
        return ratings

    def rate_outcomes(self, paths: Sequence[PathLike]) -> list[tuple[Rating | None, str | None]]:
        """Like :meth:`rate_many`, but a file that cannot be rated does not stop the others: one
        ``(rating, None)`` or ``(None, reason)`` pair per file, in their order."""
        paths = list(paths)
        for path in paths:
            if not isinstance(path, (str, os.PathLike)):
                raise TypeError(f"expected paths, got {type(path).__name__}")
        outcomes = self._native.rate_files(paths)
        return [
            (Rating.from_record(_with_path(record, path)), None) if error is None else (None, error)
            for path, (record, error) in zip(paths, outcomes)
        ]


def find_image_files(inputs: Iterable[PathLike]) -> list[str]:
    """The files that ``vyr rate`` would rate for these files and folders, in its order: folders
    searched recursively for JPEG, PNG, TIFF and WebP files in name order, named files kept."""
    return [os.fspath(path) for path in _vyr.find_image_files([os.fspath(p) for p in inputs])]
