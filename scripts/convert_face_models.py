"""Writes the face networks of MediaPipe as IR the host's backend can feed directly.

The MediaPipe models take RGB pixels scaled to a range, in NHWC order, and give outputs of
three dimensions. The backend feeds BGR values 0 to 255 as NCHW planes and reads outputs of
two or four dimensions, so the channel order, the scaling and the layout move into the
network here, and each output gains a trailing dimension of 1 (its values keep their order).

Usage: python convert_face_models.py TFLITE_FOLDER OUTPUT_FOLDER
"""

import sys
from pathlib import Path

import openvino as ov
import openvino.opset13 as opset
from openvino.preprocess import PrePostProcessor

# (source file, written name, pixel range the network was trained on, output names in order)
NETWORKS = [
    ("face_detection_full_range_sparse.tflite", "face-detection-full-range", (-1.0, 1.0),
     ["boxes", "scores"]),
    ("face_detection_short_range.tflite", "face-detection-short-range", (-1.0, 1.0),
     ["boxes", "scores"]),
    ("face_landmark.tflite", "face-landmarks", (0.0, 1.0), ["landmarks", "face"]),
    ("iris_landmark.tflite", "iris-landmarks", (0.0, 1.0), ["eye", "iris"]),
]


def convert(core, source, target, value_range, output_names):
    model = core.read_model(source)
    processor = PrePostProcessor(model)
    low, high = value_range
    # x in 0..255 becomes low + x * (high - low) / 255, that is (x - mean) / scale.
    scale = 255.0 / (high - low)
    mean = -low * scale
    processor.input().tensor().set_element_type(ov.Type.f32).set_layout(ov.Layout("NCHW"))
    processor.input().model().set_layout(ov.Layout("NHWC"))
    processor.input().preprocess().reverse_channels().mean(mean).scale(scale)
    model = processor.build()
    results = []
    for output, name in zip(model.outputs, output_names):
        value = output.get_node().input_value(0)
        shape = list(value.get_shape())
        if len(shape) == 3:
            value = opset.reshape(value, opset.constant(shape + [1]), special_zero=False).output(0)
        value.get_node().set_friendly_name(name)
        value.get_tensor().set_names({name})
        results.append(opset.result(value))
    converted = ov.Model(results, model.get_parameters(), target.stem)
    ov.save_model(converted, target, compress_to_fp16=False)


def main():
    source_folder, output_folder = Path(sys.argv[1]), Path(sys.argv[2])
    output_folder.mkdir(parents=True, exist_ok=True)
    core = ov.Core()
    for source, name, value_range, outputs in NETWORKS:
        convert(core, source_folder / source, output_folder / (name + ".xml"), value_range, outputs)


if __name__ == "__main__":
    main()
