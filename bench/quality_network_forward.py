#!/usr/bin/env python3
"""The forward cost of quality networks on one core: each network compiled by the engine's CPU
plug-in with one inference thread and one stream, in f32 (or the precision given), fed a random
image of its input shape; prints the median and the 90th percentile of the wall time per run.

  .venv-builder/bin/python bench/quality_network_forward.py models/image-quality.xml [...]
      [--runs 50] [--precision f32]
"""

import argparse
import statistics
import time

import numpy as np
import openvino as ov


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("networks", nargs="+")
    parser.add_argument("--runs", type=int, default=50)
    parser.add_argument("--precision", default="f32", choices=("f32", "bf16", "f16"))
    arguments = parser.parse_args()
    core = ov.Core()
    for path in arguments.networks:
        model = core.read_model(path)
        compiled = core.compile_model(model, "CPU", {"INFERENCE_NUM_THREADS": 1, "NUM_STREAMS": 1,
                                                     "INFERENCE_PRECISION_HINT": arguments.precision})
        request = compiled.create_infer_request()
        shape = list(compiled.inputs[0].shape)
        image = np.random.default_rng(1).uniform(0, 255, shape).astype(np.float32)
        for _ in range(3):  # warm-up: the first runs allocate and fill caches
            request.infer([image])
        times = []
        for _ in range(arguments.runs):
            started = time.perf_counter()
            request.infer([image])
            times.append(1000 * (time.perf_counter() - started))
        times.sort()
        print(f"{path}: input {shape}, {arguments.precision}, one thread: median "
              f"{statistics.median(times):.1f} ms, 90th percentile {times[int(0.9 * len(times))]:.1f} ms "
              f"over {arguments.runs} runs", flush=True)


if __name__ == "__main__":
    main()
