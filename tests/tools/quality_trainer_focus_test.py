"""The focus evaluation's made photographs: the subject's part, found from vyr's relative box in
a photograph that is wider than tall, stays as it was or is blurred as the case says, and the part
far from it the other way.

Run by CTest with the builder's environment: quality_trainer_focus_test.py TRAINER_FOLDER
"""

import sys
import unittest

import numpy as np

sys.path.insert(0, sys.argv.pop(1))

from quality_trainer import focus_evaluation  # noqa: E402


def textured(width, height):
    rng = np.random.default_rng(5)
    return rng.integers(0, 256, (height, width, 3)).astype(np.uint8)


class MadePhotographs(unittest.TestCase):
    # A subject box in the upper right of a 400 x 200 photograph: x and y taken the wrong way
    # round, or the relative box read as pixels, would put the subject elsewhere.
    BOX = (0.7, 0.1, 0.1, 0.2)  # x, y, width, height relative to the photograph
    INSIDE = (slice(25, 55), slice(285, 315))  # rows, columns well inside the box
    FAR = (slice(140, 190), slice(20, 120))  # lower left, far from it

    def test_each_case_keeps_or_blurs_the_subject_and_the_rest(self):
        image = textured(400, 200)
        cases = {  # case: (subject as it was, rest as it was)
            "sharp subject": (True, False),
            "blurred subject": (False, True),
            "all blurred": (False, False),
        }
        for is_face, region in ((False, "box"), (True, "person"), (True, "box")):
            made = focus_evaluation.made_photographs(image, self.BOX, is_face, region, 4)
            self.assertEqual(set(made), set(cases))
            for case, (subject_kept, rest_kept) in cases.items():
                with self.subTest(case=case, is_face=is_face, region=region):
                    pixels = made[case]
                    self.assertEqual(pixels.shape, image.shape)
                    for part, kept in ((self.INSIDE, subject_kept), (self.FAR, rest_kept)):
                        difference = np.abs(pixels[part].astype(int) - image[part].astype(int))
                        if kept:
                            self.assertLessEqual(difference.max(), 1)
                        else:
                            self.assertGreater(difference.mean(), 20)

    def test_a_face_takes_its_head_and_shoulders_along(self):
        # Below the face's box, within two faces of it: blurred with the face as the person,
        # kept with the box alone.
        image = textured(400, 200)
        below = (slice(95, 115), slice(285, 315))
        person = focus_evaluation.made_photographs(image, self.BOX, True, "person", 4)
        box = focus_evaluation.made_photographs(image, self.BOX, True, "box", 4)
        difference = lambda made: np.abs(made["blurred subject"][below].astype(int)
                                         - image[below].astype(int)).mean()
        self.assertGreater(difference(person), 20)
        self.assertLess(difference(box), 1)


class SubjectFound(unittest.TestCase):
    def test_the_reported_subjects_centre_inside_the_intended_box(self):
        intended = (0.5, 0.2, 0.2, 0.4)
        cases = [
            ({"x": 0.55, "y": 0.3, "width": 0.1, "height": 0.1}, True),
            ({"x": 0.1, "y": 0.3, "width": 0.1, "height": 0.1}, False),
            # x and y the wrong way round would find this one
            ({"x": 0.25, "y": 0.55, "width": 0.1, "height": 0.1}, False),
            (None, False),
        ]
        for reported, found in cases:
            with self.subTest(reported=reported):
                self.assertEqual(focus_evaluation.centre_inside(reported, intended), found)

    def test_the_intended_subject_is_the_largest_face_else_vyrs_subject(self):
        small = {"box": {"x": 0.1, "y": 0.1, "width": 0.05, "height": 0.05}}
        large = {"box": {"x": 0.5, "y": 0.4, "width": 0.2, "height": 0.3}}
        subject = {"x": 0.3, "y": 0.3, "width": 0.2, "height": 0.2}
        self.assertEqual(focus_evaluation.intended_subject(
            {"faces": [small, large], "subject": subject}), (0.5, 0.4, 0.2, 0.3))
        self.assertEqual(focus_evaluation.intended_subject({"faces": [], "subject": subject}),
                         (0.3, 0.3, 0.2, 0.2))
        self.assertIsNone(focus_evaluation.intended_subject({"faces": []}))


if __name__ == "__main__":
    unittest.main()
