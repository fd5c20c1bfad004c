"""Writes the early layers of a packaged, pretrained network as the feature network that the
model builder adds to the default network's own features and writes into it
(vyr-quality-model --pretrained-features, default build/pretrained/pose-features.xml).

The network is MediaPipe's pose detection network (a MobileNetV2-like backbone trained on people),
taken from the pinned mediapipe wheel, which is downloaded but never installed and checked
against its SHA-256 sum. The written network takes the builder's prepared images (BGR values 0
to 255 as 1 x 3 x 256 x 384 planes), converts them as MediaPipe feeds the network (RGB, -1 to 1)
and gives, for every channel of the backbone's first two stages (16 channels at half size, 24 at
a quarter), the log of its mean absolute value over the image: one value per channel, output
"features" (1, 40).

Usage: python pretrained_features.py OUTPUT.xml
"""

import hashlib
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

import numpy as np
import openvino as ov
import openvino.opset13 as opset
from openvino.preprocess import PrePostProcessor

VERSION = "0.10.14"
MEMBER = "mediapipe/modules/pose_detection/pose_detection.tflite"
SHA256 = "9ba9dd3d42efaaba86b4ff0122b06f29c4122e756b329d89dca1e297fd8f866c"
# The last convolution of each stage, found by its output: (channels, stride).
STAGES = [(16, 2), (24, 4)]
HEIGHT, WIDTH = 256, 384


def extract(folder):
    subprocess.run([sys.executable, "-m", "pip", "download", "-q", "--disable-pip-version-check",
                    "--no-deps", "--only-binary=:all:", "--platform", "manylinux_2_17_x86_64",
                    "--python-version", "3.11", "-d", str(folder), f"mediapipe=={VERSION}"],
                   check=True)
    wheel = next(Path(folder).glob("mediapipe-*.whl"))
    with zipfile.ZipFile(wheel) as archive:
        data = archive.read(MEMBER)
    if hashlib.sha256(data).hexdigest() != SHA256:
        raise SystemExit(f"checksum mismatch: {MEMBER}")
    path = Path(folder) / "pose_detection.tflite"
    path.write_bytes(data)
    return path


def stage_outputs(model):
    side = model.inputs[0].get_partial_shape()[1].get_length()
    found = {}
    for op in model.get_ordered_ops():
        if op.get_type_name() != "Convolution":
            continue
        shape = op.get_output_partial_shape(0)
        for channels, stride in STAGES:
            if shape[1].get_length() == channels and shape[2].get_length() == side // stride:
                found[(channels, stride)] = op.output(0)  # the last one of the stage wins
    return [found[stage] for stage in STAGES]


def main():
    target = Path(sys.argv[1])
    core = ov.Core()
    with tempfile.TemporaryDirectory() as work:
        model = core.read_model(extract(work))
    parameter = model.get_parameters()[0]
    pooled = []
    for output in stage_outputs(model):
        magnitude = opset.reduce_mean(opset.abs(output), np.array([2, 3]), keep_dims=False)
        pooled.append(opset.log(opset.add(magnitude, np.float32(1e-3))))
    features = opset.concat(pooled, 1)
    features.set_friendly_name("features")
    features.output(0).get_tensor().set_names({"features"})
    cut = ov.Model([opset.result(features)], [parameter], "pretrained-features")
    cut.reshape({parameter.output(0): [1, HEIGHT, WIDTH, 3]})
    processor = PrePostProcessor(cut)
    processor.input().tensor().set_element_type(ov.Type.f32).set_layout(ov.Layout("NCHW"))
    processor.input().model().set_layout(ov.Layout("NHWC"))
    processor.input().preprocess().reverse_channels().mean(127.5).scale(127.5)
    ov.save_model(processor.build(), target, compress_to_fp16=False)


if __name__ == "__main__":
    main()
