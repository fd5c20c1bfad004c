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

import numpy as np
import pyarrow

from .._rater import Rater, Rating

#: The column of the output that says why an image was not rated.
ERROR_COLUMN = "error"


class RateBatches:
    """Rates a batch of image paths or of decoded images with one :class:`vyr.Rater` per actor.

    ``config`` and ``jobs`` are the rater's (give the actor as many CPUs as jobs);
    ``channel_order`` is the order of the colour channels in an "image" column: "BGR", as
    OpenCV decodes, or "RGB", as :func:`ray.data.read_images` does.
    """

    def __init__(self, config: str | None = None, jobs: int = 1, channel_order: str = "BGR"):
        if channel_order not in ("BGR", "RGB"):
            raise ValueError(f'channel_order must be "BGR" or "RGB", got {channel_order!r}')
        self._reverse_channels = channel_order == "RGB"
        self._rater = Rater(config, jobs)

    def __call__(self, batch: Mapping[str, Any]) -> pyarrow.Table:
        if "image" in batch:
            rows = [self._rate_image(image) for image in batch["image"]]
            if "path" in batch:
                for row, path in zip(rows, batch["path"]):
                    row["path"] = str(path)
        elif "path" in batch:
            paths = [str(path) for path in batch["path"]]
            rows = [
                _row(rating, error, path)
                for path, (rating, error) in zip(paths, self._rater.rate_outcomes(paths))
            ]
        else:
            raise ValueError(f'expected a "path" or an "image" column, got {sorted(batch)}')
        return _table(rows)

    def _rate_image(self, image: np.ndarray) -> dict[str, Any]:
        if self._reverse_channels and image.ndim == 3:
            image = image[..., ::-1]
        try:
            return _row(self._rater.rate(image), None, None)
        except (RuntimeError, ValueError) as error:
            return _row(None, str(error), None)


def _row(rating: Rating | None, error: str | None, path: str | None) -> dict[str, Any]:
    if rating is None:
        return {"path": path, ERROR_COLUMN: error}
    return {**rating.record, ERROR_COLUMN: None}


# Column by column over every row's fields, since a failed image's row lacks the rating's
# fields and the first row alone would not give them all.
def _table(rows: list[dict[str, Any]]) -> pyarrow.Table:
    names = list(dict.fromkeys(name for row in rows for name in row))
    return pyarrow.table({name: [row.get(name) for row in rows] for name in names})
