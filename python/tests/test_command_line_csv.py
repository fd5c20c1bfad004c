"""`vyr rate --format csv` as a spreadsheet reads it: one header whatever the options, RFC 4180
quoting that Python's csv module and pandas' reader both undo, and every value the same as the
JSON Lines of the same run."""

from __future__ import annotations

import csv
import io
import json
import os
import shutil
import subprocess
from pathlib import Path

import pandas
import pytest

from conftest import SAMPLES, host_program

CAUSES = ["blur", "noise", "compression", "under-exposure", "over-exposure", "low contrast"]
HEADER = ["path", "score", "faces", "eyes closed", "tags", *CAUSES, "detail score", "group", "pick"]

# Names that need quoting (separator, quote, line break) beside plain and accented ones; the
# portrait has faces, so that the faces and eyes columns hold counts.
NAMES = {
    "messi5.jpg": "plain.jpg",
    "fruits.jpg": "with, comma.jpg",
    "orange.jpg": 'say "cheese".jpg',
    "pic1.png": "line\nbreak.png",
    "HappyFish.jpg": "café.jpg",
    "baboon.jpg": "portrait.jpg",
}


@pytest.fixture(scope="module")
def folder(tmp_path_factory) -> Path:
    folder = tmp_path_factory.mktemp("csv")
    for sample, name in NAMES.items():
        shutil.copy(SAMPLES / sample, folder / name)
    return folder


def run(*arguments: str) -> str:
    finished = subprocess.run([os.fspath(host_program()), "rate", "--jobs", "2", *arguments],
                              capture_output=True, encoding="utf-8", check=False)
    assert finished.returncode == 0, finished.stderr
    return finished.stdout


def expected_row(record: dict, faces: bool) -> dict[str, str]:
    """The CSV row of a JSON Lines record, values rounded as the CSV gives them."""
    row = {
        "path": record["path"],
        "score": f"{record['score']:.3f}",
        "faces": str(len(record["faces"])) if faces else "",
        "eyes closed": str(sum(face.get("eyes") == "closed" for face in record["faces"]))
        if faces else "",
        "tags": ";".join(tag["name"] for tag in record["tags"]),
        "detail score": f"{record['detail']['score']:.3f}" if "detail" in record else "",
        "group": "",
        "pick": "",
    }
    for cause in CAUSES:
        row[cause] = f"{record['causes'][cause]:.3f}"
    return row


@pytest.mark.parametrize("options", [[], ["--no-faces"]], ids=["faces", "no-faces"])
def test_csv_reads_back_as_the_json_lines_of_the_run(folder, options):
    records = [json.loads(line) for line in run("--format", "jsonl", *options, os.fspath(folder))
               .splitlines()]
    text = run("--format", "csv", *options, os.fspath(folder))
    rows = list(csv.reader(io.StringIO(text, newline="")))
    assert rows[0] == HEADER
    assert len(rows) == len(NAMES) + 1
    expected = [expected_row(record, not options) for record in records]
    assert [dict(zip(HEADER, row)) for row in rows[1:]] == expected
    assert any(row["faces"] not in ("", "0") for row in expected) or options

    # A spreadsheet-style reader, which guesses nothing when told every column is text.
    frame = pandas.read_csv(io.StringIO(text), dtype=str, keep_default_na=False)
    assert list(frame.columns) == HEADER
    assert frame.to_dict("records") == expected

