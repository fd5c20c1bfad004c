"""The detail network's candidate backbones: the early stages of pretrained convolutional
networks from the model hub, downloaded by name at a pinned revision and run frozen. Each takes
a full-resolution window as the host feeds it (1 x 3 x 224 x 224, BGR values 0 to 255); the
colour order, scaling and normalisation the backbone was trained with happen inside, and
forward returns the feature maps after each tapped stage."""

import re

import timm
import torch
from huggingface_hub import hf_hub_download
from safetensors.torch import load_file

MEAN = (0.485, 0.456, 0.406)  # ImageNet statistics, RGB
STD = (0.229, 0.224, 0.225)

# name: (repository, revision, timm architecture, most stages kept)
MODELS = {
    "mobilenetv3": ("timm/mobilenetv3_large_100.ra_in1k", "96f46a1c52932f27492dff66c72378eb99b443a7",
                    "mobilenetv3_large_100", 4),
    "resnet18": ("timm/resnet18.a1_in1k", "491b427b45c94c7fb0e78b5474cc919aff584bbf", "resnet18", 2),
}


def download(name):
    """The pretrained network of a model and the licence its model card names."""
    repository, revision, architecture, _ = MODELS[name]
    weights = load_file(hf_hub_download(repository, "model.safetensors", revision=revision))
    card = open(hf_hub_download(repository, "README.md", revision=revision), encoding="utf-8").read()
    licence = re.search(r"^license:\s*(\S+)", card, re.MULTILINE).group(1)
    network = timm.create_model(architecture, pretrained=False)
    network.load_state_dict(weights)
    return network.eval(), licence


class EarlyStages(torch.nn.Module):
    """The stem and the first `stages` stages of a timm MobileNetV3 or ResNet."""

    def __init__(self, network, stages):
        super().__init__()
        if hasattr(network, "blocks"):  # MobileNetV3: stem, then stages of inverted residuals
            self.stem = torch.nn.Sequential(network.conv_stem, network.bn1)
            self.stages = torch.nn.ModuleList(network.blocks[:stages])
        else:  # ResNet: stem with pooling, then layer1, layer2, ...
            self.stem = torch.nn.Sequential(network.conv1, network.bn1, network.act1, network.maxpool)
            self.stages = torch.nn.ModuleList(getattr(network, f"layer{i}") for i in range(1, stages + 1))
        self.register_buffer("mean", torch.tensor(MEAN[::-1]).reshape(1, 3, 1, 1) * 255)
        self.register_buffer("std", torch.tensor(STD[::-1]).reshape(1, 3, 1, 1) * 255)

    def forward(self, bgr):
        x = ((bgr - self.mean) / self.std).flip(1)  # normalised in BGR order, then RGB
        x = self.stem(x)
        tapped = []
        for stage in self.stages:
            x = stage(x)
            tapped.append(x)
        return tapped


def build(name, stages=None):
    network, licence = download(name)
    return EarlyStages(network, stages or MODELS[name][3]).eval(), licence


def pooled(maps, gradients=False):
    """Per tapped stage: the channel means and standard deviations over the window and, with
    `gradients`, the mean absolute difference of neighbouring values of each channel (the
    stage's fine detail, which blur removes and noise adds), each after a signed log1p, side by
    side."""
    parts = []
    for x in maps:
        mean = x.mean(dim=(2, 3))
        std = (x - mean[:, :, None, None]).square().mean(dim=(2, 3)).sqrt()
        stage = [mean, std]
        if gradients:
            stage.append(0.5 * ((x[:, :, 1:] - x[:, :, :-1]).abs().mean(dim=(2, 3))
                                + (x[:, :, :, 1:] - x[:, :, :, :-1]).abs().mean(dim=(2, 3))))
        for part in stage:
            parts.append(torch.sign(part) * torch.log1p(part.abs()))
    return torch.cat(parts, dim=1)


class DetailNetwork(torch.nn.Module):
    """Input "image" (1 x 3 x 224 x 224, a full-resolution window, BGR 0..255), outputs
    "quality" (1 x 1) and "causes" (1 x 6) in [0, 1]; a cause the window does not judge is 0,
    which no threshold of the host's cause list (above 0) reaches."""

    def __init__(self, stages, taps, quality_head, judged, gradients):
        super().__init__()
        self.gradients = gradients
        self.stages = stages
        self.taps = tuple(taps)
        self.head = quality_head
        self.register_buffer("judged", torch.tensor(judged, dtype=torch.float32)[None])

    def forward(self, image):
        maps = self.stages(image)
        features = pooled([maps[t - 1] for t in self.taps], self.gradients)
        outputs = torch.sigmoid(self.head(features))
        return outputs[:, :1], outputs[:, 1:] * self.judged
