"""Runs every shell and Python example of the README as a new user would: each block in a new
login shell of a new user's home (Debian's /etc/skel profile), from the checkout, with a few real
photographs in ~/Pictures. A block that cannot run here says why in an HTML comment right above
it, `<!-- not run by the tests: REASON -->`."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
README = ROOT / "README.md"
SAMPLES = Path("/usr/share/doc/opencv-doc/examples/data")
# ~/Pictures/holiday.jpg and ~/Pictures/2024/: real photographs of Debian's opencv-doc, a face
# among them, so that every kind of output the examples ask for has something to show.
PICTURES = {
    "holiday.jpg": "messi5.jpg",
    "2024/baboon.jpg": "baboon.jpg",
    "2024/fruits.jpg": "fruits.jpg",
    "2024/HappyFish.jpg": "HappyFish.jpg",
}
SKIP_MARK = re.compile(r"<!--\s*not run by the tests:\s*(?P<reason>.+?)\s*-->")
FENCE = re.compile(r"^```(?P<language>\w*)\s*$")


@dataclass
class Example:
    language: str
    line: int
    code: str
    skip_reason: str | None


def readme_examples(text: str) -> list[Example]:
    """The fenced blocks of the README in shell or Python, in order, with their skip marks."""
    examples = []
    lines = text.splitlines()
    index = 0
    while index < len(lines):
        opening = FENCE.match(lines[index])
        if not opening or not opening["language"]:
            index += 1
            continue
        start = index
        index += 1
        while index < len(lines) and lines[index].strip() != "```":
            index += 1
        if index == len(lines):
            raise ValueError(f"README.md:{start + 1}: the block is never closed")
        previous = next((line for line in reversed(lines[:start]) if line.strip()), "")
        mark = SKIP_MARK.search(previous)
        if opening["language"] in ("sh", "python"):
            examples.append(
                Example(
                    opening["language"],
                    start + 1,
                    "\n".join(lines[start + 1 : index]),
                    mark["reason"] if mark else None,
                )
            )
        index += 1
    return examples


EXAMPLES = readme_examples(README.read_text(encoding="utf-8"))


def test_the_readme_has_examples_and_the_parser_sees_marks():
    parsed = readme_examples(
        "text\n```sh\necho one\n```\n<!-- not run by the tests: needs a cluster -->\n\n"
        "```python\nprint(2)\n```\n```json\n{}\n```\n"
    )
    assert [(e.language, e.line, e.code, e.skip_reason) for e in parsed] == [
        ("sh", 2, "echo one", None),
        ("python", 7, "print(2)", "needs a cluster"),
    ]
    assert any(example.skip_reason is None for example in EXAMPLES)


@pytest.fixture(scope="module")
def new_home(tmp_path_factory) -> Path:
    """A new user's home: Debian's skeleton profile and a few photographs."""
    home = tmp_path_factory.mktemp("home")
    for name in (".profile", ".bashrc"):
        skeleton = Path("/etc/skel") / name
        if skeleton.is_file():
            shutil.copy(skeleton, home / name)
    for target, source in PICTURES.items():
        destination = home / "Pictures" / target
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(SAMPLES / source, destination)
    return home


def untracked_files() -> set[str]:
    listed = subprocess.run(
        ["git", "-C", os.fspath(ROOT), "status", "--porcelain", "--untracked-files=all"],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    return {line[3:] for line in listed.splitlines() if line.startswith("??")}


def new_terminal_environment(home: Path) -> dict[str, str]:
    """What a new terminal starts with: no variable of this test run's own, no PATH entry of
    this project's; the model hub's settings pass through, as the set-up may download."""
    environment = {
        "HOME": os.fspath(home),
        "PATH": "/usr/local/bin:/usr/bin:/bin",
        "LANG": "C.UTF-8",
        "USER": os.environ.get("USER", "root"),
    }
    environment.update({k: v for k, v in os.environ.items() if k.startswith("HF_HUB_")})
    return environment


@pytest.mark.parametrize(
    "example", EXAMPLES, ids=[f"{e.language}-line-{e.line}" for e in EXAMPLES]
)
def test_readme_example_runs_as_written(example: Example, new_home: Path):
    if example.skip_reason is not None:
        pytest.skip(example.skip_reason)
    before = untracked_files()
    if example.language == "sh":
        # A login shell reads ~/.profile, as a new terminal does; every command must succeed.
        command = ["bash", "--login", "-e", "-o", "pipefail", "-c", example.code]
    else:
        command = [os.fspath(ROOT / ".venv/bin/python"), "-c", example.code]
    finished = subprocess.run(
        command,
        cwd=ROOT,
        env=new_terminal_environment(new_home),
        stdin=subprocess.DEVNULL,
        capture_output=True,
        text=True,
        timeout=1800,
    )
    assert finished.returncode == 0, (
        f"README.md:{example.line} exited with {finished.returncode}\n"
        f"--- stdout\n{finished.stdout[-4000:]}\n--- stderr\n{finished.stderr[-4000:]}"
    )
    assert untracked_files() == before, f"README.md:{example.line} left files in the checkout"
