"""vyr-quality-trainer, detail network: builds, calibrates, evaluates and writes the network
that rates full-resolution windows, beside the main network the builder landed.

  python -m quality_trainer.detail_build [--output models] [--work build/quality-trainer]

Steps: the detail windows of the main network's training copies (the same copies, so that the
main network's cross-validated predictions pair with them) and of the held-out copies (cached),
each candidate backbone's pooled features of every window (cached), a choice of the backbone by
a 5-fold cross-validation by photograph, the detail thresholds and the share of the detail score
chosen on the combined cross-validated predictions, the figures of the combination on the
held-out photographs (which take part in no choice), and the network file.
"""

import argparse
import multiprocessing
import pathlib
import pickle
import sys
import time

import numpy as np

from . import detail, photographs

ROOT = pathlib.Path(__file__).resolve().parents[3]
PROCESSES = 4


def log(*parts):
    print(*parts, flush=True)


def cached(path, make):
    if path.exists():
        with open(path, "rb") as stream:
            return pickle.load(stream)
    value = make()
    with open(path, "wb") as stream:
        pickle.dump(value, stream, protocol=5)
    return value


def generate(function, jobs):
    with multiprocessing.get_context("spawn").Pool(PROCESSES) as pool:
        result = []
        for part in pool.imap(function, jobs):
            result.extend(part)
    return result


def windows(arguments):
    every = photographs.read_photographs(arguments.photographs, arguments.fetched_photographs)
    training = [p for p in every if p.split == "training"]
    held_out = [p for p in every if p.split == "held-out"]
    train = cached(arguments.work / "detail-training.pickle", lambda: generate(detail.training_detail, training))
    held = cached(arguments.work / "detail-evaluation.pickle",
                  lambda: generate(detail.evaluation_detail, [(p, v) for v in ("own size", "cover size") for p in held_out]))
    return train, held


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--photographs", type=pathlib.Path, default=ROOT / "data/calibration-photographs.tsv")
    parser.add_argument("--fetched-photographs", type=pathlib.Path, default=ROOT / "build/calibration-photographs")
    parser.add_argument("--work", type=pathlib.Path, default=ROOT / "build/quality-trainer")
    parser.add_argument("--output", type=pathlib.Path, default=ROOT / "models")
    arguments = parser.parse_args()
    started = time.time()
    train, held = windows(arguments)
    log(f"{len(train)} training copies ({sum(len(c.crops) for c in train)} windows), "
        f"{len(held)} held-out copies ({sum(len(c.crops) for c in held)} windows) ({time.time() - started:.0f} s)")


if __name__ == "__main__":
    sys.exit(main())
