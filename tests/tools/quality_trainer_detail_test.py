"""The quality builder's detail view: the windows it trains on are placed as the host places
them, and the combination it calibrates is the host's (largest quality and smallest causes over
the windows, the share of the detail score, a cause firing from either network).

Run by CTest with the builder's environment: quality_trainer_detail_test.py TRAINER_FOLDER
"""

import sys
import unittest

import numpy as np

sys.path.insert(0, sys.argv.pop(1))

from quality_trainer import detail, detail_build, detail_combination  # noqa: E402

W = detail.WINDOW


def grey_with_texture(size, patches):
    """A flat grey image (width, height) with textured squares: (left, top, side, amplitude)."""
    width, height = size
    image = np.full((height, width, 3), 128, np.uint8)
    rng = np.random.default_rng(3)
    for left, top, side, amplitude in patches:
        part = image[top:top + side, left:left + side]
        texture = rng.integers(-amplitude, amplitude + 1, part.shape[:2] + (1,))
        part[:] = np.clip(128 + texture, 0, 255).astype(np.uint8)
    return image


def covers(corner, point):
    x, y = corner
    return x <= point[0] < x + W and y <= point[1] < y + W


class DetailWindows(unittest.TestCase):
    def test_windows_go_to_the_detail_in_order_of_its_strength(self):
        # (image size, textured squares strongest first, expected window count)
        cases = [
            ((2400, 1600), [(1800, 1100, 300, 90), (200, 150, 300, 40)], 3),
            ((1600, 2400), [(100, 1900, 300, 90), (1200, 300, 300, 40)], 3),
            ((3000, 2000), [(1400, 900, 260, 90), (2500, 100, 260, 60), (100, 1600, 260, 30)], 3),
        ]
        for size, patches, count in cases:
            with self.subTest(size=size, patches=patches):
                corners = detail.detail_windows(grey_with_texture(size, patches))
                self.assertEqual(len(corners), count)
                for corner, (left, top, side, _) in zip(corners, patches):
                    self.assertTrue(covers(corner, (left + side // 2, top + side // 2)), (corner, left, top))

    def test_windows_never_overlap_and_stay_inside(self):
        image = grey_with_texture((1200, 900), [(0, 0, 1200, 60)])  # detail everywhere
        corners = detail.detail_windows(image)
        self.assertEqual(len(corners), detail.WINDOWS)
        for i, (a, b) in enumerate(corners):
            self.assertTrue(0 <= a <= 1200 - W and 0 <= b <= 900 - W)
            for c, d in corners[i + 1:]:
                self.assertTrue(abs(a - c) >= W or abs(b - d) >= W, corners)

    def test_small_and_flat_images(self):
        cases = [
            ((223, 500), None),
            ((500, 223), None),
            ((224, 224), [(0, 0)]),
            ((1000, 700), [((1000 - W) // 2, (700 - W) // 2)]),  # flat: the centred window alone
        ]
        for (width, height), expected in cases:
            with self.subTest(size=(width, height)):
                image = np.full((height, width, 3), 90, np.uint8)
                if expected == [(0, 0)]:
                    image = grey_with_texture((width, height), [(0, 0, 224, 40)])
                self.assertEqual(detail.detail_windows(image), expected)


class Combination(unittest.TestCase):
    def test_largest_quality_and_smallest_causes_over_the_windows(self):
        predictions = np.array([[0.2, 0.9, 0.1, 0, 0, 0, 0],
                                [0.7, 0.4, 0.3, 0, 0, 0, 0],
                                [0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5]], np.float32)
        out = detail_build.over_windows(predictions, np.array([0, 0, 2]), 3)
        np.testing.assert_allclose(out[0, :3], [0.7, 0.4, 0.1])
        self.assertTrue(np.isnan(out[1]).all())  # a copy without windows
        np.testing.assert_allclose(out[2], predictions[2])

    def test_share_and_causes_of_either_network(self):
        thresholds = {"causes": [0.5] * 6, "high": 0.6}
        main = np.array([[0.8, 0.1, 0, 0, 0, 0, 0],   # clean main, detail sees blur
                         [0.8, 0.1, 0, 0, 0, 0, 0],   # no detail window: main alone
                         [0.8, 0, 0.9, 0, 0, 0, 0]], np.float32)  # main sees noise
        details = np.array([[0.4, 0.7, 0, 0, 0, 0, 0],
                            [np.nan] * 7,
                            [1.0, 0, 0, 0, 0, 0, 0]], np.float32)
        score, flags = detail_combination.combine(main, details, 0.25, thresholds, [0.6] * 6, hold_main=False)
        np.testing.assert_allclose(score, [0.75 * 0.8 + 0.25 * 0.4, 0.8, 0.75 * 0.8 + 0.25 * 1.0], rtol=1e-6)
        self.assertEqual(flags.tolist(), [[True] + [False] * 5, [False] * 6, [False, True] + [False] * 4])
        held = detail_combination.hold_flagged((score, flags), thresholds["high"])
        self.assertLess(held[0], 0.6)
        self.assertLess(held[2], 0.6)
        self.assertAlmostEqual(float(held[1]), 0.8, places=6)

    def test_the_main_networks_own_hold_comes_before_the_mix(self):
        thresholds = {"causes": [0.5] * 6, "high": 0.6}
        main = np.array([[0.9, 0.8, 0, 0, 0, 0, 0]], np.float32)
        details = np.array([[0.9, 0, 0, 0, 0, 0, 0]], np.float32)
        held_first, _ = detail_combination.combine(main, details, 0.5, thresholds, None, hold_main=True)
        as_given, _ = detail_combination.combine(main, details, 0.5, thresholds, None, hold_main=False)
        self.assertLess(held_first[0], as_given[0])


if __name__ == "__main__":
    unittest.main()
