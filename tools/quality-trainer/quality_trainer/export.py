"""The network as the engine runs it: backbone and head in one graph, exported with
torch.export and converted with the engine's converter, weights stored as f16."""

import hashlib
import json

import numpy as np
import openvino as ov
import torch

from . import backbone, degradations, head


class QualityNetwork(torch.nn.Module):
    """Input "image" (1 x 3 x 256 x 384 BGR 0..255; the portrait network takes 384 x 256 and
    turns it), outputs "quality" (1 x 1) and "causes" (1 x 6), both in [0, 1]. A cause above its
    threshold holds the score below the high-quality threshold, so the tags agree (see hold)."""

    def __init__(self, features, quality_head, taps, cause_thresholds, high_threshold, portrait):
        super().__init__()
        self.features = features
        self.head = quality_head
        self.taps = tuple(taps)
        self.portrait = portrait
        self.register_buffer("cause_thresholds", torch.tensor(cause_thresholds, dtype=torch.float32)[None])
        self.high = float(high_threshold)

    def forward(self, image):
        if self.portrait:
            image = image.transpose(2, 3)
        pooled = backbone.pooled(self.features(image, self.taps))
        outputs = torch.sigmoid(self.head(pooled))
        quality, causes = outputs[:, :1], outputs[:, 1:]
        flagged = (causes > self.cause_thresholds).any(dim=1, keepdim=True)
        return torch.where(flagged, hold(quality, self.high), quality), causes


HOLD_MARGIN = 0.05


def hold(quality, high):
    """The score of a copy with a defect tag, below the high-quality threshold: unchanged up to
    high - 0.001 - HOLD_MARGIN * (1 - q), squeezed just below high above it, so that the
    order of such copies stays the order of their scores. Works on tensors and arrays."""
    bound = high - 0.001 - HOLD_MARGIN * (1 - quality)
    if isinstance(quality, torch.Tensor):
        return torch.minimum(quality, bound)
    return np.minimum(quality, bound)


def convert(network, shape):
    example = torch.rand(shape) * 255
    with torch.no_grad():
        exported = torch.export.export(network.eval(), (example,))
    model = ov.convert_model(exported, example_input=example)
    model.reshape(list(shape))  # the converter leaves the input's sides open; the host's are fixed
    model.inputs[0].get_node().set_friendly_name("image")
    model.inputs[0].get_tensor().set_names({"image"})
    for port, name in zip(model.outputs, ("quality", "causes")):
        port.get_node().input_value(0).get_node().set_friendly_name(name)
        port.get_tensor().set_names({name})
    return model


def check(model_path, network, images):
    """The written network against the framework, on the engine's CPU plug-in in f32."""
    core = ov.Core()
    compiled = core.compile_model(core.read_model(model_path), "CPU", {"INFERENCE_PRECISION_HINT": "f32"})
    largest = 0.0
    for image in images:
        x = torch.as_tensor(image[None], dtype=torch.float32)
        with torch.no_grad():
            expected = torch.cat(network(x), dim=1).numpy()
        result = compiled(x.numpy())
        got = np.concatenate([result["quality"], result["causes"]], axis=1)
        largest = max(largest, float(np.abs(got - expected).max()))
    return largest


# The host's tag of each cause output, in the order of the output "causes".
CAUSE_TAGS = ("Blurry", "Noisy", "Compressed", "Under-exposed", "Over-exposed", "Flat")
CAUSE_TAG_INDICES = (4, 5, 6, 7, 8, 9)  # their nodes in data/ImageQualityTags.xml


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as stream:
        for block in iter(lambda: stream.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def exact(threshold):
    """A threshold as the network compares with it (f32), written in full: a host that reads
    it tags exactly the copies whose score the network holds."""
    return float(np.float32(threshold))


def describe(folder, names, thresholds, taps, settings, source):
    """image-quality.json beside the network files: where the network comes from, the names,
    order and thresholds of its cause outputs and of the quality tags (the host's verdicts use
    exactly the thresholds the network holds its score by) and every file's SHA-256; and the
    cause list the host reads beside each network."""
    files = {}
    for name in names:
        for suffix in (".xml", ".bin"):
            files[name + suffix] = sha256(folder / (name + suffix))
    description = {
        "source": {"model": source["model"], "revision": source["revision"],
                   "licence": source["licence"], "blocks": list(range(1, max(taps) + 1)),
                   "tappedBlocks": list(taps)},
        "head": settings,
        "causes": [{"name": cause, "tag": tag, "threshold": exact(t)}
                   for cause, tag, t in zip(degradations.CAUSES, CAUSE_TAGS, thresholds["causes"])],
        "lowQuality": {"threshold": exact(thresholds["low"])},
        "highQuality": {"threshold": exact(thresholds["high"])},
        "files": files,
    }
    path = folder / "image-quality.json"
    path.write_text(json.dumps(description, indent=2) + "\n", encoding="utf-8")
    # The host reads the causes from NAME.causes.json beside each network: layer, then per value
    # of the layer its name, the node of its tag and its threshold.
    causes = {"layer": "causes",
              "causes": [{"name": c["name"], "tagIndex": CAUSE_TAG_INDICES[i], "threshold": c["threshold"]}
                         for i, c in enumerate(description["causes"])]}
    for name in names:
        (folder / f"{name}.causes.json").write_text(json.dumps(causes, indent=2) + "\n", encoding="utf-8")
    return path
