#!/usr/bin/env python3
"""The engine's own forward cost of networks at a number of jobs: each network compiled by the
engine's CPU plug-in in f32 with as many streams and threads as jobs, fed random inputs of its
input shape through as many infer requests in flight as jobs; prints, per network, the wall
seconds per inference at that throughput (the engine's best for the job count, the part of
"the limit" that is not decoding).

  .venv/bin/python bench/engine_forward.py JOBS NETWORK.xml [NETWORK.xml ...] [--runs N]

Output: one line per network, "PATH SECONDS_PER_INFERENCE".
"""

import argparse
import time

import numpy as np
import openvino as ov


def seconds_per_inference(core, path, jobs, runs):
    model = core.read_model(path)
    compiled = core.compile_model(model, "CPU", {"NUM_STREAMS": jobs,
                                                 "INFERENCE_NUM_THREADS": jobs,
                                                 "INFERENCE_PRECISION_HINT": "f32"})
    inputs = [np.random.default_rng(1).uniform(0, 1, list(port.shape)).astype(np.float32)
              for port in compiled.inputs]
    queue = ov.AsyncInferQueue(compiled, jobs)
    for _ in range(2 * jobs):  # warm-up: the first runs of each stream allocate
        queue.start_async(inputs)
    queue.wait_all()
    started = time.perf_counter()
    for _ in range(runs):
        queue.start_async(inputs)
    queue.wait_all()
    return (time.perf_counter() - started) / runs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("jobs", type=int)
    parser.add_argument("networks", nargs="+")
    parser.add_argument("--runs", type=int, default=0,
                        help="inferences per network (default: 20 per job, at least 40)")
    arguments = parser.parse_args()
    runs = arguments.runs or max(40, 20 * arguments.jobs)
    core = ov.Core()
    for path in arguments.networks:
        print(f"{path} {seconds_per_inference(core, path, arguments.jobs, runs):.6f}", flush=True)


if __name__ == "__main__":
    main()
