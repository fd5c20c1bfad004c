"""Opens a contact sheet in headless Chromium and prints how long it takes to become usable.

  contact_sheet_page.py PAGE [RUNS]

Per run, with a fresh browser profile: the time from the start of navigation until the page's
own script has built every card ("ready": HTML and data parsed, cards, histogram and filters
made), until the thumbnails on the first screen are decoded and painted ("first screen"), and
the time a search and a re-sort take to apply, layout included. Prints the median of the runs.
"""

import os
import statistics
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

FIRST_SCREEN = """
const done = arguments[arguments.length - 1];
// The cards in grid order up to the first one below the screen. Only the cards' own boxes are
// read: reading a box inside a card whose content is skipped would force its layout.
const onScreenPictures = () => {
  const pictures = [];
  for (const card of document.querySelectorAll("#grid .card")) {
    if (card.getBoundingClientRect().top >= innerHeight) break;
    pictures.push(card.querySelector("img"));
  }
  return pictures;
};
const check = () => {
  const onScreen = onScreenPictures();
  if (onScreen.length > 0 && onScreen.every((image) => image.complete && image.naturalWidth > 0)) {
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now())));
  } else {
    setTimeout(check, 5);
  }
};
check();
"""

INTERACTION = """
const control = document.getElementById(arguments[0]);
const start = performance.now();
control.value = arguments[1];
control.dispatchEvent(new Event(arguments[2]));
document.getElementById("grid").offsetHeight;
return performance.now() - start;
"""


def measure(page):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for switch in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--window-size=1400,900",
                   "--user-data-dir=" + tempfile.mkdtemp()]:
        options.add_argument(switch)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(120)
    try:
        driver.get("file://" + os.path.abspath(page))
        WebDriverWait(driver, 120).until(
            lambda d: d.execute_script("return document.documentElement.dataset.ready"))
        ready = driver.execute_script(
            "return performance.getEntriesByName('contact-sheet-ready')[0].startTime")
        first_screen = driver.execute_async_script(FIRST_SCREEN)
        search = driver.execute_script(INTERACTION, "search", "photo-1", "input")
        sort = driver.execute_script(INTERACTION, "sort", "name", "change")
        cards = driver.execute_script("return document.querySelectorAll('#grid .card').length")
        return ready, first_screen, search, sort, cards
    finally:
        driver.quit()


def main():
    page = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    results = [measure(page) for _ in range(runs)]
    median = [statistics.median(values) for values in zip(*results)]
    print("page %.1f MB, %d cards, median of %d runs: ready %.0f ms, first screen %.0f ms, "
          "search %.0f ms, sort %.0f ms" % (os.path.getsize(page) / 1e6, median[4], runs,
                                             median[0], median[1], median[2], median[3]))


if __name__ == "__main__":
    main()
