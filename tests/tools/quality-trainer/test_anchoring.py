"""The builder's anchor: which grades it takes from data/graded-photographs.tsv and how they move
the copies' targets. Run with the builder's environment:

  .venv-builder/bin/python -m unittest discover -s tests/tools/quality-trainer
"""

import pathlib
import sys
import tempfile
import unittest

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[3]
sys.path.insert(0, str(ROOT / "tools/quality-trainer"))

from quality_trainer import anchoring, photographs  # noqa: E402

HEADER = "package\tversion\tpath\tsplit\tsha256\tgrade_a\tlabel_a\tgrade_b\tlabel_b\n"


def listing(rows):
    folder = tempfile.TemporaryDirectory()
    path = pathlib.Path(folder.name) / "graded.tsv"
    path.write_text("# a comment\n" + HEADER + "".join("\t".join(r) + "\n" for r in rows), encoding="utf-8")
    return folder, path


def row(member, split, a, b):
    return ("pkg", "1.0", member, split, "0" * 64, str(a), "sharp", str(b), "soft")


class AgreedGradesTest(unittest.TestCase):
    def test_keeps_the_mean_of_training_grades_within_one_grade(self):
        cases = [  # member, split, grade a, grade b, expected mean or None when left out
            ("/same.jpg", "training", 4, 4, 4.0),
            ("/apart-one.jpg", "training", 2, 3, 2.5),
            ("/apart-two.jpg", "training", 2, 4, None),
            ("/not-a-photograph.jpg", "training", 0, 1, None),
            ("/held-out.jpg", "held-out", 4, 4, None),
        ]
        folder, path = listing([row(m, s, a, b) for m, s, a, b, _ in cases])
        with folder:
            grades = anchoring.agreed_grades(path)
        expected = {f"pkg:{m}": mean for m, _, _, _, mean in cases if mean is not None}
        self.assertEqual(grades, expected)

    def test_every_training_photograph_is_graded_under_the_name_the_builder_gives_it(self):
        calibration = photographs.read_photographs(ROOT / "data/calibration-photographs.tsv", ROOT / "build")
        training = {p.name for p in calibration if p.split == "training"}
        grades = anchoring.agreed_grades(ROOT / "data/graded-photographs.tsv")
        self.assertLessEqual(set(grades), training)
        self.assertGreater(len(grades), 0.8 * len(training))

    def test_training_rows_carry_the_version_and_checksum_of_the_calibration_listing(self):
        def rows(path, columns):
            lines = [l for l in path.read_text(encoding="utf-8").splitlines() if l and not l.startswith("#")][1:]
            return [l.split("\t")[:columns] for l in lines]
        calibration = {(p, m): (v, s, h) for p, v, m, s, h in rows(ROOT / "data/calibration-photographs.tsv", 5)}
        graded = [r for r in rows(ROOT / "data/graded-photographs.tsv", 5) if r[3] == "training"]
        for package, version, member, split, sha256 in graded:
            self.assertEqual(calibration.get((package, member)), (version, split, sha256), member)


class AnchoredTargetsTest(unittest.TestCase):
    def test_a_flawed_original_lowers_its_copies_and_a_good_or_ungraded_one_keeps_them(self):
        grades = {"good": 4.5, "fair": 3.0, "flawed": 2.0}
        names = np.array(["good", "fair", "flawed", "ungraded", "flawed"])
        targets = np.array([0.9, 0.9, 1.0, 0.5, 0.5])
        cases = [  # composition, expected targets with a slope of 0.2
            ("product", [0.9, 0.72, 0.6, 0.5, 0.3]),
            ("minimum", [0.9, 0.8, 0.6, 0.5, 0.5]),
        ]
        for composition, expected in cases:
            with self.subTest(composition):
                got = anchoring.anchored_targets(targets, names, grades, 0.2, composition)
                np.testing.assert_allclose(got, expected, atol=1e-9)

    def test_an_unknown_composition_is_refused(self):
        with self.assertRaises(ValueError):
            anchoring.anchored_targets(np.ones(1), np.array(["a"]), {}, 0.2, "mean")


if __name__ == "__main__":
    unittest.main()
