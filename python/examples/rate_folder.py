"""Rates the photographs of folders and prints them worst first, then the files that could not
be rated and why: python rate_folder.py ~/Pictures"""

import sys

import vyr

rater = vyr.Rater()
files = vyr.find_image_files(sys.argv[1:])
rated: list[tuple[str, vyr.Rating]] = []
failed: list[Exception] = []
for path, outcome in zip(files, rater.rate_many(files)):
    if isinstance(outcome, vyr.Rating):
        rated.append((path, outcome))
    else:
        failed.append(outcome)
for path, rating in sorted(rated, key=lambda item: item[1].score):
    print(f"{rating.score:.3f}  {path}  {', '.join(tag.name for tag in rating.tags[1:])}")
for error in failed:
    print(f"not rated: {error}", file=sys.stderr)
