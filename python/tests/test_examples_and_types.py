"""What a user reads and runs: the README's Python examples and the package's example scripts
run as written, and the package's annotations, its stubs and the examples pass the type
checker; the stubs of the native module name what the module holds."""

from __future__ import annotations

import ast
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import vyr
import vyr._vyr
from conftest import ROOT, SAMPLES

EXAMPLES = ROOT / "python" / "examples"


def python_blocks(markdown: Path) -> list[str]:
    return re.findall(r"^```python\n(.*?)^```", markdown.read_text(), flags=re.S | re.M)


def test_the_readmes_python_examples_run(tmp_path):
    blocks = python_blocks(ROOT / "README.md")
    assert blocks, "the README has no Python example"
    # The photograph the examples name, where a user would have theirs.
    shutil.copy(SAMPLES / "fruits.jpg", tmp_path / "holiday.jpg")
    for block in blocks:
        finished = subprocess.run([sys.executable, "-c", block], cwd=tmp_path,
                                  capture_output=True, text=True, check=False)
        assert finished.returncode == 0, f"{block}\n{finished.stderr}"


def test_the_folder_example_prints_the_worst_first_and_the_failures(tmp_path):
    for name in ("fruits.jpg", "baboon.jpg", "pic1.png", "HappyFish.jpg"):
        shutil.copy(SAMPLES / name, tmp_path / name)
    (tmp_path / "notes.jpg").write_text("not an image")
    finished = subprocess.run([sys.executable, EXAMPLES / "rate_folder.py", tmp_path],
                              capture_output=True, text=True, check=True)
    lines = finished.stdout.splitlines()
    scores = [float(line.split()[0]) for line in lines]
    assert len(lines) == 4 and scores == sorted(scores)
    assert finished.stderr == f"not rated: {tmp_path / 'notes.jpg'}: is not an image in a format that can be read, or is damaged\n"


def test_the_in_memory_example_gets_one_rating_for_each_form_of_the_same_pixels():
    finished = subprocess.run([sys.executable, EXAMPLES / "rate_in_memory.py", SAMPLES / "baboon.jpg"],
                              capture_output=True, text=True, check=True)
    lines = finished.stdout.splitlines()
    assert len(lines) == 3 and len(set(lines)) == 1


def test_the_package_its_stubs_and_the_examples_pass_the_type_checker():
    python = ROOT / "python"
    finished = subprocess.run(
        [sys.executable, "-m", "mypy", "--config-file", python / "mypy.ini",
         "--cache-dir", os.devnull, python / "vyr", EXAMPLES],
        capture_output=True, text=True, check=False)
    assert finished.returncode == 0, finished.stdout
    installed = Path(vyr.__file__).parent
    assert (installed / "py.typed").is_file() and (installed / "_vyr.pyi").is_file()


def stub_functions(stub: ast.Module) -> dict[str, list[str]]:
    """Each function of the stub, methods as Class.name, with its parameter names."""
    functions = {}
    for node in stub.body:
        members = node.body if isinstance(node, ast.ClassDef) else [node]
        for member in members:
            if isinstance(member, ast.FunctionDef):
                name = f"{node.name}.{member.name}" if member is not node else member.name
                functions[name] = [argument.arg for argument in member.args.args]
    return functions


def native_parameters(function: object) -> list[str]:
    (signature, *_), = function.__nb_signature__  # type: ignore[attr-defined]
    parameters = re.match(r"def \w*\((.*)\) ->", signature).group(1)
    return [part.split(":")[0].strip() for part in parameters.split(", ") if part]


def test_the_native_modules_stub_names_what_the_module_holds():
    stub = ast.parse((ROOT / "python" / "vyr" / "_vyr.pyi").read_text())
    declared = {target.id for node in stub.body if isinstance(node, ast.AnnAssign)
                for target in [node.target] if isinstance(target, ast.Name)}
    declared |= {node.name for node in stub.body if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
    declared -= {"_Path"}
    module = vyr._vyr
    assert declared == {name for name in dir(module) if not name.startswith("__")}
    for name, parameters in stub_functions(stub).items():
        owner, _, member = name.rpartition(".")
        function = getattr(getattr(module, owner) if owner else module, member)
        if isinstance(function, property):
            function = function.fget
        assert native_parameters(function) == parameters, name
