"""The absolute anchor of the quality target: the grade two graders gave a training photograph's
original by eye, turned into the score its pristine copies are taught and composed with the
similarity of its degraded copies, so that a soft or noisy original is not taught as flawless
because it is the original."""

import pathlib

import numpy as np

# A good original (mean grade 4 and above) keeps the full score; below, every grade costs
# `slope` on the score scale.
GOOD_GRADE = 4.0


def agreed_grades(listing: pathlib.Path, split="training"):
    """Mean grade of each photograph of `split` in data/graded-photographs.tsv whose two grades
    are photographs (not 0) and lie within one grade of each other, keyed by the name
    quality_trainer.photographs gives it (package:path)."""
    grades = {}
    header_seen = False
    for line in listing.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        if not header_seen:
            header_seen = True
            continue
        package, _version, member, side, _sha256, grade_a, _label_a, grade_b, _label_b = line.split("\t")
        a, b = int(grade_a), int(grade_b)
        if side == split and a > 0 and b > 0 and abs(a - b) <= 1:
            grades[f"{package}:{member}"] = (a + b) / 2
    return grades


def anchor_of_grade(grade, slope):
    """The score a pristine copy of an original of this mean grade is taught."""
    return 1.0 - slope * max(0.0, GOOD_GRADE - grade)


def anchored_targets(targets, photographs, grades, slope, composition):
    """Each copy's target on the score scale composed with its photograph's anchor:
    "product" scales the relative target by the anchor (a defect on a flawed original lowers it
    further), "minimum" caps it at the anchor. Photographs without an agreed grade keep their
    relative target."""
    anchors = np.array([anchor_of_grade(grades[p], slope) if p in grades else 1.0 for p in photographs])
    if composition == "product":
        return targets * anchors
    if composition == "minimum":
        return np.minimum(targets, anchors)
    raise ValueError(composition)
