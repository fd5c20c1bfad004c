"""Opens a contact sheet written by `vyr report` in headless Chromium and checks what a user
sees and does: the cards, their order, the filters, unsafe file names and the larger view.

Run by CTest: contact_sheet_browser_test.py VYR SAMPLE_PHOTOGRAPHS WORK_FOLDER SCREENSHOT
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, ImageFilter
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

VYR, SAMPLES, WORK, SCREENSHOT = sys.argv[1:5]

# A name that would run script if it were parsed as markup, and a path that would end the
# script element holding the page's data if it were not escaped.
INJECTING_NAME = "<img src=x onerror=window.injected=1>.jpg"
SCRIPT_ENDING_FOLDER = "x<"
SCRIPT_ENDING_NAME = "script><!--.jpg"
# A cause name that would run script if it were parsed as markup.
INJECTING_CAUSE = "<img src=x onerror=window.injected=2>"


def chromium_options(user_data_folder):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    # Without the networking switches Chromium reaches out for updates, sync and field trials.
    for switch in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--window-size=1400,900",
                   "--user-data-dir=" + user_data_folder]:
        options.add_argument(switch)
    # Chromium's sandbox refuses to run as root, as CI does; a user keeps it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return options


def make_photographs(folder):
    for name in ["messi5.jpg", "fruits.jpg", "building.jpg", "baboon.jpg"]:
        shutil.copy(os.path.join(SAMPLES, name), folder)
    Image.open(os.path.join(SAMPLES, "fruits.jpg")).filter(
        ImageFilter.GaussianBlur(6)).save(os.path.join(folder, "fruits-blurred.jpg"), quality=90)
    shutil.copy(os.path.join(SAMPLES, "baboon.jpg"), os.path.join(folder, INJECTING_NAME))
    os.mkdir(os.path.join(folder, SCRIPT_ENDING_FOLDER))
    shutil.copy(os.path.join(SAMPLES, "building.jpg"),
                os.path.join(folder, SCRIPT_ENDING_FOLDER, SCRIPT_ENDING_NAME))
    with open(os.path.join(folder, "broken.jpg"), "w") as broken:
        broken.write("not an image")


class ContactSheetInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(WORK, exist_ok=True)
        cls.work = tempfile.mkdtemp(dir=WORK)
        cls.photographs = os.path.join(cls.work, "photographs")
        os.mkdir(cls.photographs)
        make_photographs(cls.photographs)
        page = cls.page = os.path.join(cls.work, "sheet.html")
        report = subprocess.run([VYR, "report", "--jobs", "2", "-o", page, cls.photographs],
                                capture_output=True, text=True)
        assert report.returncode == 1, report.stderr  # the broken file
        rate = subprocess.run([VYR, "rate", "--jobs", "2", "--format", "jsonl", cls.photographs],
                              capture_output=True, text=True)
        # The lines of files that are not rated (what else the folder holds) say why instead.
        lines = [json.loads(line) for line in rate.stdout.splitlines()]
        cls.ratings = [line for line in lines if "notRated" not in line]
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"),
                                      options=chromium_options(os.path.join(cls.work, "profile")))

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def setUp(self):
        self.driver.get("file://" + self.page)
        WebDriverWait(self.driver, 30).until(
            lambda driver: driver.execute_script("return document.documentElement.dataset.ready"))

    def visible_cards(self):
        return [card for card in self.driver.find_elements(By.CSS_SELECTOR, "#grid .card")
                if card.is_displayed()]

    def test_shows_one_card_per_rated_photograph(self):
        self.assertEqual(len(self.ratings), 7)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#grid .card")),
                         len(self.ratings))

    def test_first_card_is_the_lowest_score(self):
        lowest = min(self.ratings, key=lambda rating: rating["score"])
        first = self.visible_cards()[0]
        self.assertEqual(first.find_element(By.CSS_SELECTOR, ".name").text,
                         os.path.basename(lowest["path"]))
        self.assertEqual(first.find_element(By.CSS_SELECTOR, ".score").text,
                         "%.3f" % lowest["score"])
        self.assertEqual(os.path.basename(lowest["path"]), "fruits-blurred.jpg")

    def test_filters_hide_cards(self):
        search = self.driver.find_element(By.ID, "search")
        search.send_keys("FRUITS")
        names = sorted(card.find_element(By.CSS_SELECTOR, ".name").text
                       for card in self.visible_cards())
        self.assertEqual(names, ["fruits-blurred.jpg", "fruits.jpg"])
        search.clear()
        search.send_keys(" ")  # an input event with an empty search again
        lowest = min(rating["score"] for rating in self.ratings)
        self.driver.find_element(By.ID, "score-from").send_keys("%.4f" % (lowest + 0.0001))
        self.assertEqual(len(self.visible_cards()), len(self.ratings) - 1)
        self.assertEqual(self.driver.find_element(By.ID, "shown").text,
                         "%d of %d shown" % (len(self.ratings) - 1, len(self.ratings)))

    def test_tag_filter_keeps_only_photographs_with_the_tag(self):
        tag = Select(self.driver.find_element(By.ID, "tag"))
        tagged = [rating for rating in self.ratings
                  if any(entry["name"] == "High technical quality" for entry in rating["tags"])]
        tag.select_by_visible_text("High technical quality")
        self.assertEqual(len(self.visible_cards()), len(tagged))
        self.assertLess(len(tagged), len(self.ratings))

    def test_unsafe_file_names_show_as_text(self):
        names = [element.text for element in
                 self.driver.find_elements(By.CSS_SELECTOR, "#grid .card .name")]
        self.assertIn(INJECTING_NAME, names)
        self.assertIn(SCRIPT_ENDING_NAME, names)
        self.assertIsNone(self.driver.execute_script("return window.injected"))
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, ".name *"), [])
        failed = self.driver.find_element(By.CSS_SELECTOR, "#failed li").text
        self.assertEqual(failed, os.path.join(self.photographs, "broken.jpg") +
                         ": is not an image in a format that can be read, or is damaged")

    def test_sorts_by_name(self):
        Select(self.driver.find_element(By.ID, "sort")).select_by_visible_text("name")
        names = [card.find_element(By.CSS_SELECTOR, ".name").text
                 for card in self.visible_cards()]
        self.assertEqual(names, sorted(names))

    def test_shows_bursts_together_with_their_pick_first_and_can_hide_the_alternates(self):
        # The copies of baboon.jpg and building.jpg look alike and carry no capture time.
        bursts = {}
        for rating in self.ratings:
            bursts.setdefault(rating["group"], []).append(rating)
        bursts = {group: frames for group, frames in bursts.items() if len(frames) > 1}
        self.assertGreaterEqual(len(bursts), 2)
        Select(self.driver.find_element(By.ID, "sort")).select_by_visible_text(
            "bursts together, picks first")
        cards = self.visible_cards()
        names = [card.find_element(By.CSS_SELECTOR, ".name").text for card in cards]
        for frames in bursts.values():
            pick = next(os.path.basename(frame["path"]) for frame in frames if frame["pick"])
            start = names.index(pick)
            self.assertEqual(sorted(names[start:start + len(frames)]),
                             sorted(os.path.basename(frame["path"]) for frame in frames))
            self.assertEqual(len(cards[start].find_elements(By.CSS_SELECTOR, ".pick")), 1)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#grid .pick")),
                         len(bursts))
        self.driver.find_element(By.ID, "picks-only").click()
        alternates = sum(len(frames) - 1 for frames in bursts.values())
        self.assertEqual(len(self.visible_cards()), len(self.ratings) - alternates)

    def test_card_opens_the_larger_view_with_the_path(self):
        card = self.visible_cards()[0]
        card.click()
        viewer = self.driver.find_element(By.ID, "viewer")
        self.assertTrue(viewer.is_displayed())
        self.assertEqual(viewer.find_element(By.CSS_SELECTOR, "code").text,
                         os.path.join(self.photographs, "fruits-blurred.jpg"))
        self.assertEqual(len(viewer.find_elements(By.CSS_SELECTOR, ".window")), 1)

    def test_draws_faces_and_the_window_on_cards(self):
        with_faces = [rating for rating in self.ratings if rating["faces"]]
        self.assertGreater(len(with_faces), 0)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#grid .face")),
                         sum(len(rating["faces"]) for rating in self.ratings))
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#grid .window")),
                         len(self.ratings))

    def test_frames_can_be_hidden(self):
        window = self.driver.find_element(By.CSS_SELECTOR, "#grid .card .window")
        self.assertTrue(window.is_displayed())
        self.driver.find_element(By.ID, "frames").click()
        self.assertFalse(window.is_displayed())

    def test_histogram_marks_both_thresholds(self):
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR,
                                                       "#histogram .threshold")), 2)

    def test_histogram_bar_picks_its_scores(self):
        bars = [bar for bar in self.driver.find_elements(By.CSS_SELECTOR, "#histogram .bar")
                if float(bar.get_attribute("height")) > 0]
        bars[0].click()
        low = float(self.driver.find_element(By.ID, "score-from").get_attribute("value"))
        high = float(self.driver.find_element(By.ID, "score-to").get_attribute("value"))
        inside = [rating for rating in self.ratings if low <= rating["score"] <= high]
        self.assertGreater(len(inside), 0)
        self.assertEqual(len(self.visible_cards()), len(inside))

    def test_histogram_axis_is_labelled_and_its_values_rounded_for_people(self):
        rounded = re.compile(r"\d+(\.\d{1,2})?")
        text = lambda found: found.get_attribute("textContent")
        self.assertTrue(text(self.driver.find_element(By.CSS_SELECTOR, "#histogram .axis-label"))
                        .startswith("score"))
        ticks = [text(tick) for tick in self.driver.find_elements(By.CSS_SELECTOR, "#histogram .tick")]
        self.assertIn("0.5", ticks)
        for tick in ticks:
            self.assertRegex(tick, rounded.pattern + "$")
        bars = self.driver.find_elements(By.CSS_SELECTOR, "#histogram .bar")
        for bar in bars:
            self.assertRegex(text(bar.find_element(By.TAG_NAME, "title")),
                             r"^\d+ photographs? from " + rounded.pattern + " to " +
                             rounded.pattern + "$")
        filled = [bar for bar in bars if float(bar.get_attribute("height")) > 0]
        for bar in filled[0], filled[-1]:
            bar.click()
            for field in "score-from", "score-to":
                self.assertRegex(self.driver.find_element(By.ID, field).get_attribute("value"),
                                 "^" + rounded.pattern + "$")

    def test_screenshot_is_taken(self):
        self.assertTrue(self.driver.save_screenshot(SCREENSHOT))
        with open(SCREENSHOT, "rb") as shot:
            self.assertEqual(shot.read(8), b"\x89PNG\r\n\x1a\n")

    def test_shows_a_bar_per_cause_as_long_as_its_strength(self):
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#grid .cause-bar")),
                         sum(len(rating["causes"]) for rating in self.ratings))
        first = self.visible_cards()[0]
        rating = next(rating for rating in self.ratings if os.path.basename(rating["path"]) ==
                      first.find_element(By.CSS_SELECTOR, ".name").text)
        self.assertGreater(len(rating["causes"]), 0)
        bars = first.find_elements(By.CSS_SELECTOR, ".cause-bar")
        self.assertEqual(len(bars), len(rating["causes"]))
        for bar in bars:
            strength = rating["causes"][bar.get_attribute("title").rsplit(" ", 1)[0]]
            whole = float(bar.value_of_css_property("width").rstrip("px"))
            fill = float(bar.find_element(By.CSS_SELECTOR, "span")
                         .value_of_css_property("width").rstrip("px"))
            self.assertAlmostEqual(fill / whole, strength, delta=0.01)

    def open_with_data(self, change):
        """Opens the page with its data changed by `change`, as another source of ratings could
        give it, and returns the data."""
        with open(self.page) as page:
            text = page.read()
        opening = '<script id="report-data" type="application/json">'
        start = text.index(opening) + len(opening)
        end = text.index("</script>", start)
        data = json.loads(text[start:end])
        change(data)
        changed = os.path.join(self.work, "changed.html")
        with open(changed, "w") as page:
            page.write(text[:start] + json.dumps(data).replace("<", "\\u003c") + text[end:])
        self.driver.get("file://" + changed)
        WebDriverWait(self.driver, 30).until(
            lambda driver: driver.execute_script("return document.documentElement.dataset.ready"))
        return data

    def card_named(self, name):
        return next(card for card in self.visible_cards()
                    if card.find_element(By.CSS_SELECTOR, ".name").text == name)

    def test_larger_view_names_each_box_with_what_it_shows(self):
        def change(data):
            detailed, single = data["images"][0], data["images"][1]
            detailed["faces"] = [
                {"box": [0.1, 0.2, 0.1, 0.1], "eyesClosed": True, "eyeOpenness": [0.05, 0.04]},
                {"box": [0.4, 0.2, 0.1, 0.1], "eyesClosed": False, "eyeOpenness": [0.3, 0.28]},
                {"box": [0.7, 0.2, 0.1, 0.1], "eyesClosed": None, "eyeOpenness": None}]
            detailed["subject"] = [0.35, 0.15, 0.2, 0.3]
            detailed["detail"] = {
                "score": 0.62, "wholeImageScore": 0.6, "window": [0.35, 0.15, 0.2, 0.3],
                "windows": [{"box": [0.35, 0.15, 0.2, 0.3], "score": 0.62,
                             "causes": {"blur": 0.7, INJECTING_CAUSE: 0.1}},
                            {"box": [0.6, 0.6, 0.2, 0.3], "score": 0.4}]}
            # A detail view of one window, without windows of its own, and no subject.
            single["detail"] = {"score": 0.55, "wholeImageScore": 0.5,
                                "window": [0.3, 0.3, 0.4, 0.4]}
            single.pop("subject", None)
        data = self.open_with_data(change)
        card = self.card_named(data["images"][0]["name"])
        # Cards draw the boxes without their labels.
        self.assertEqual(len(card.find_elements(By.CSS_SELECTOR, ".detail")), 2)
        self.assertEqual(len(card.find_elements(By.CSS_SELECTOR, ".subject")), 1)
        self.assertEqual(card.find_elements(By.CSS_SELECTOR, ".label"), [])
        card.click()
        viewer = self.driver.find_element(By.ID, "viewer")
        labels = lambda kind: [label.text for label in
                               viewer.find_elements(By.CSS_SELECTOR, kind + " .label")]
        titles = lambda kind: [label.get_attribute("title") for label in
                               viewer.find_elements(By.CSS_SELECTOR, kind + " .label")]
        self.assertEqual(labels(".face"), ["eyes closed", "eyes open", "eyes not measured"])
        self.assertEqual(titles(".face"), ["right eye 0.050, left eye 0.040",
                                           "right eye 0.300, left eye 0.280", ""])
        self.assertEqual(labels(".subject"), ["subject"])
        self.assertEqual(labels(".window"), ["what the network saw"])
        self.assertEqual(labels(".detail"), ["detail 0.620 · blur 0.700", "detail 0.400"])
        self.assertEqual(titles(".detail")[0], "blur 0.700, " + INJECTING_CAUSE + " 0.100")
        self.assertEqual(viewer.find_elements(By.CSS_SELECTOR, ".label *"), [])
        self.assertIsNone(self.driver.execute_script("return window.injected"))
        self.driver.find_element(By.ID, "viewer-close").click()
        self.card_named(data["images"][1]["name"]).click()
        self.assertEqual(labels(".detail"), ["detail 0.550"])
        self.assertEqual(labels(".subject"), [])

    def test_filters_by_cause_group_and_rejects(self):
        def change(data):
            data["causes"] = [["blur", 0.5], ["noise", 0.6]]
            for index, image in enumerate(data["images"]):
                # A strength at the threshold is not above it.
                image["causes"] = [["blur", 0.9 if index < 2 else 0.5],
                                   ["noise", 0.7 if index == 2 else 0.1]]
                image["rejected"] = index in (1, 3)
                image["group"] = "g1" if index < 3 else "g2" if index < 5 else "alone%d" % index
                image["pick"] = index in (0, 3) or index >= 5
        data = self.open_with_data(change)
        self.assertEqual(len(data["images"]), 7)
        shown = lambda: sorted(card.find_element(By.CSS_SELECTOR, ".name").text
                               for card in self.visible_cards())
        named = lambda indices: sorted(data["images"][index]["name"] for index in indices)
        choose = lambda control, text: Select(
            self.driver.find_element(By.ID, control)).select_by_visible_text(text)
        choose("cause", "blur")
        self.assertEqual(shown(), named([0, 1]))
        choose("cause", "noise")
        self.assertEqual(shown(), named([2]))
        choose("cause", "any")
        choose("rejects", "only")
        self.assertEqual(shown(), named([1, 3]))
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#grid .reject")), 2)
        choose("rejects", "without")
        self.assertEqual(shown(), named([0, 2, 4, 5, 6]))
        choose("rejects", "with")
        groups = [option.text for option in
                  self.driver.find_elements(By.CSS_SELECTOR, "#group option")]
        self.assertEqual(groups, ["any", "in a burst", "alone",
                                  "burst of 3: " + data["images"][0]["name"],
                                  "burst of 2: " + data["images"][3]["name"]])
        choose("group", "burst of 3: " + data["images"][0]["name"])
        self.assertEqual(shown(), named([0, 1, 2]))
        choose("rejects", "only")
        self.assertEqual(shown(), named([1]))
        choose("rejects", "with")
        choose("group", "alone")
        self.assertEqual(shown(), named([5, 6]))
        choose("group", "in a burst")
        self.assertEqual(shown(), named([0, 1, 2, 3, 4]))

    def test_score_that_is_not_a_number_shows_as_such_and_sorts_first(self):
        def change(data):
            data["images"][1]["score"] = None
        data = self.open_with_data(change)
        first = self.visible_cards()[0]
        self.assertEqual(first.find_element(By.CSS_SELECTOR, ".score").text, "not a number")
        self.assertEqual(first.find_element(By.CSS_SELECTOR, ".name").text,
                         data["images"][1]["name"])

    def test_thumbnails_load_from_the_folder_beside_the_page(self):
        with open(self.page, "rb") as page:
            self.assertNotIn(b"data:image", page.read())
        loaded = """return [...document.querySelectorAll('#grid .card img')]
                      .map((picture) => [picture.src, picture.complete && picture.naturalWidth])"""
        WebDriverWait(self.driver, 30).until(
            lambda driver: all(width for _, width in driver.execute_script(loaded)))
        folder = "file://" + os.path.join(self.work, "sheet_files") + "/"
        sources = [source for source, _ in self.driver.execute_script(loaded)]
        self.assertEqual(len(sources), len(self.ratings))
        for source in sources:
            self.assertTrue(source.startswith(folder) and source.endswith(".jpg"), source)

    def test_page_reports_no_errors(self):
        errors = [entry for entry in self.driver.get_log("browser")
                  if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
