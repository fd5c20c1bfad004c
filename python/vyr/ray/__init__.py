"""Rating on a Ray cluster: a callable class for :meth:`ray.data.Dataset.map_batches`.

>>> import ray, vyr.ray
>>> files = ray.data.from_items([{"path": path} for path in vyr.find_image_files(["/photos"])])
>>> rated = files.map_batches(vyr.ray.RateBatches, compute=ray.data.ActorPoolStrategy(size=8),
...                           batch_size=64, num_cpus=1)
>>> rated.filter(lambda row: row["error"] is None).drop_columns(["error"]).write_parquet(...)

Each actor builds one :class:`vyr.Rater` and rates batches of paths (a "path" column, rated as
``vyr rate`` rates the files) or of decoded images (an "image" column, uint8 arrays; a "path"
column, if there is one, is carried over). Each output row holds the fields of the host's
JSON Lines output for that image and an "error" column: None, or why the image was not rated
(its other fields then None), so that one unreadable file does not fail the batch.
"""

from __future__ import annotations

from typing import Any, Mapping

import pyarrow

from .._rater import ChannelOrder, Rater, Rating, RatingError

#: The column of the output that says why an image was not rated.
ERROR_COLUMN = "error"


class RateBatches:
    """Rates a batch of image paths or of decoded images with one :class:`vyr.Rater` per actor.

    ``config`` and ``jobs`` are the rater's (give the actor as many CPUs as jobs);
    ``channel_order`` is the order of the colour channels in an "image" column: "RGB", as
    :func:`ray.data.read_images` and PIL give them, or "BGR", as OpenCV decodes.

    Paths may be ``str`` or ``bytes``; give file names that are not UTF-8 as bytes
    (``os.fsencode``), which Arrow keeps exactly. The output's "path" is the host's: such a
    name shows replacement characters there, and "pathBytes" holds its bytes percent-encoded.
    """

    def __init__(self, config: str | None = None, jobs: int = 1, channel_order: str = "RGB"):
        if channel_order not in ("BGR", "RGB"):
            raise ValueError(f'channel_order must be "RGB" or "BGR", got {channel_order!r}')
        self._channel_order: ChannelOrder = "BGR" if channel_order == "BGR" else "RGB"
        self._rater = Rater(config, jobs)

    def __call__(self, batch: Mapping[str, Any]) -> pyarrow.Table:
        if "image" in batch:
            images = list(batch["image"])
            paths = list(batch["path"]) if "path" in batch else [None] * len(images)
        elif "path" in batch:
            paths = list(batch["path"])
            images = paths
        else:
            raise ValueError(f'expected a "path" or an "image" column, got {sorted(batch)}')
        rated = self._rater.rate_many(images, channel_order=self._channel_order)
        return _table([_row(outcome, path) for outcome, path in zip(rated, paths)])


def _row(outcome: Rating | Exception, path: str | bytes | None) -> dict[str, Any]:
    if isinstance(outcome, Rating):
        row = {**outcome.record, ERROR_COLUMN: None}
        # A decoded image's record has no path; the batch's path column names it.
        if path is not None and "path" not in row:
            row["path"] = _text(path)
        return row
    reason = outcome.reason if isinstance(outcome, RatingError) else str(outcome)
    return {"path": None if path is None else _text(path), ERROR_COLUMN: reason}


def _text(path: str | bytes) -> str:
    """A path as the output's text: bytes that are not UTF-8 become replacement characters."""
    if isinstance(path, bytes):
        return path.decode("utf-8", "replace")
    return path.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


# Column by column over every row's fields, since a failed image's row lacks the rating's
# fields and the first row alone would not give them all.
def _table(rows: list[dict[str, Any]]) -> pyarrow.Table:
    names = list(dict.fromkeys(name for row in rows for name in row))
    return pyarrow.table({name: [row.get(name) for row in rows] for name in names})
