"""The two output files of ``python -m vyr.ray rate``, written one row at a time."""

from __future__ import annotations

import json
from typing import Any

import pyarrow
import pyarrow.parquet


class JsonLinesOutput:
    """One JSON object per line, its keys in the order the host writes them (sorted)."""

    def __init__(self, path: str):
        self._file = open(path, "w", encoding="utf-8")

    def write(self, row: dict[str, Any]) -> None:
        self._file.write(json.dumps(row, sort_keys=True, separators=(",", ":"), ensure_ascii=False))
        self._file.write("\n")

    def __enter__(self) -> JsonLinesOutput:
        return self

    def __exit__(self, *exception: object) -> None:
        self._file.close()


class ParquetOutput:
    """A Parquet file written in row groups, so that memory stays bounded however many rows
    there are. The first row group sets the columns; a field later rows lack is null."""

    ROWS_PER_GROUP = 10_000

    def __init__(self, path: str):
        self._path = path
        self._rows: list[dict[str, Any]] = []
        self._writer: pyarrow.parquet.ParquetWriter | None = None

    def write(self, row: dict[str, Any]) -> None:
        self._rows.append(row)
        if len(self._rows) == self.ROWS_PER_GROUP:
            self._flush()

    def _flush(self) -> None:
        if self._writer is None:
            names = sorted({name for row in self._rows for name in row})
            table = pyarrow.table({name: [row.get(name) for row in self._rows] for name in names})
            self._writer = pyarrow.parquet.ParquetWriter(self._path, table.schema)
        else:
            table = pyarrow.Table.from_pylist(self._rows, schema=self._writer.schema)
        self._writer.write_table(table)
        self._rows = []

    def __enter__(self) -> ParquetOutput:
        return self

    def __exit__(self, *exception: object) -> None:
        if self._rows or self._writer is None:
            self._flush()
        assert self._writer is not None  # made by the flush
        self._writer.close()
