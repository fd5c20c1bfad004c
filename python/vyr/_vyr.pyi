"""The native part of vyr: the command-line host's rating, bound for Python."""

import os
import pathlib
from collections.abc import Sequence
from typing import Any

import numpy as np
import numpy.typing as npt

_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]

class ConfigurationError(ValueError): ...

MAXIMUM_JOBS: int
MAXIMUM_PIXELS: int

def library_version() -> str: ...
def check_configuration(file: _Path) -> None: ...
def find_image_files(inputs: Sequence[_Path]) -> list[pathlib.Path]: ...

class _Rater:
    def __init__(self, configuration: _Path, jobs: int) -> None: ...
    @property
    def jobs(self) -> int: ...
    def rate_file(self, file: _Path) -> tuple[dict[str, Any], None] | tuple[None, str]: ...
    def rate_image(
        self, image: npt.NDArray[np.uint8], bgr: bool
    ) -> tuple[dict[str, Any], None] | tuple[None, str]: ...
    def rate_files(
        self, files: Sequence[_Path]
    ) -> list[tuple[dict[str, Any], None] | tuple[None, str]]: ...
