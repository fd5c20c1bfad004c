"""The calibration photographs: data/calibration-photographs.tsv, read as the set-up lays them
out (installed Debian packages at their paths, fetched packages under the fetch folder)."""

import pathlib
from dataclasses import dataclass

import cv2

FETCHED_REGISTRIES = ("deb", "sdist", "wheel", "npm")


@dataclass(frozen=True)
class Photograph:
    name: str
    path: pathlib.Path
    split: str  # "training" or "held-out"


def read_photographs(listing: pathlib.Path, fetched: pathlib.Path):
    photographs = []
    header_seen = False
    for line in listing.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        if not header_seen:
            header_seen = True
            continue
        package, version, member, split, _sha256 = line.split("\t")
        photographs.append(Photograph(f"{package}:{member}", path_of(package, version, member, fetched), split))
    return photographs


def path_of(package, version, member, fetched: pathlib.Path):
    """Where the set-up lays a listed file out: an installed Debian package's file at its path, a
    fetched package's under the fetch folder."""
    registry, separator, name = package.partition(":")
    if separator and registry in FETCHED_REGISTRIES:
        return fetched / registry / name / version / member.lstrip("/")
    return pathlib.Path(member)


def load(photograph: Photograph):
    """The photograph as the host decodes it: 8-bit BGR, EXIF orientation applied."""
    image = cv2.imread(str(photograph.path), cv2.IMREAD_COLOR)
    if image is None:
        raise RuntimeError(f"cannot read {photograph.path}")
    return image
