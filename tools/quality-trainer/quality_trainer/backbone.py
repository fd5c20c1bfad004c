"""The pretrained backbone: the first blocks of DINOv2 ViT-S/14 (facebook/dinov2-small),
downloaded by name at a pinned revision and run frozen. Its input is the tagger's network input
(BGR values 0 to 255, landscape 256 x 384); the colour order, scaling and normalisation the
backbone was trained with happen inside, and the centred 224 x 336 part of the input (16 x 24
patches of 14 pixels) is read at its own resolution, without resampling."""

import json
import math
import re

import torch
import torch.nn.functional as F
from huggingface_hub import hf_hub_download
from safetensors.torch import load_file

REPOSITORY = "facebook/dinov2-small"
REVISION = "ed25f3a31f01632728cabb09d1542f84ab7b0056"
PATCH = 14
GRID = (16, 24)  # patch rows and columns of the part read
INPUT = (256, 384)
MEAN = (0.485, 0.456, 0.406)  # ImageNet statistics, RGB
STD = (0.229, 0.224, 0.225)


def download():
    """The configuration, the weights and the licence named by the model card."""
    config = hf_hub_download(REPOSITORY, "config.json", revision=REVISION)
    weights = hf_hub_download(REPOSITORY, "model.safetensors", revision=REVISION)
    card = open(hf_hub_download(REPOSITORY, "README.md", revision=REVISION), encoding="utf-8").read()
    licence = re.search(r"^license:\s*(\S+)", card, re.MULTILINE).group(1)
    return json.loads(open(config, encoding="utf-8").read()), load_file(weights), licence


class Block(torch.nn.Module):
    def __init__(self, width, heads, eps):
        super().__init__()
        self.heads = heads
        self.norm1 = torch.nn.LayerNorm(width, eps=eps)
        self.qkv = torch.nn.Linear(width, 3 * width)
        self.proj = torch.nn.Linear(width, width)
        self.scale1 = torch.nn.Parameter(torch.ones(width))
        self.norm2 = torch.nn.LayerNorm(width, eps=eps)
        self.fc1 = torch.nn.Linear(width, 4 * width)
        self.fc2 = torch.nn.Linear(4 * width, width)
        self.scale2 = torch.nn.Parameter(torch.ones(width))

    def forward(self, x):
        batch, tokens, width = x.shape
        qkv = self.qkv(self.norm1(x)).reshape(batch, tokens, 3, self.heads, width // self.heads)
        q, k, v = qkv.permute(2, 0, 3, 1, 4).unbind(0)
        attended = F.scaled_dot_product_attention(q, k, v)
        x = x + self.scale1 * self.proj(attended.transpose(1, 2).reshape(batch, tokens, width))
        return x + self.scale2 * self.fc2(F.gelu(self.fc1(self.norm2(x))))


class Backbone(torch.nn.Module):
    """Blocks 1..depth; forward returns the tokens after each block in `taps` (1-based)."""

    def __init__(self, config, weights, depth):
        super().__init__()
        width, heads = config["hidden_size"], config["num_attention_heads"]
        eps = config.get("layer_norm_eps", 1e-6)
        self.patch = torch.nn.Conv2d(3, width, PATCH, PATCH)
        self.blocks = torch.nn.ModuleList(Block(width, heads, eps) for _ in range(depth))
        self.patch.weight.data = weights["embeddings.patch_embeddings.projection.weight"]
        self.patch.bias.data = weights["embeddings.patch_embeddings.projection.bias"]
        cls = weights["embeddings.cls_token"]
        positions = weights["embeddings.position_embeddings"]
        side = int(math.isqrt(positions.shape[1] - 1))
        grid = positions[:, 1:].reshape(1, side, side, width).permute(0, 3, 1, 2)
        grid = F.interpolate(grid, size=GRID, mode="bicubic", align_corners=False, antialias=True)
        grid = grid.permute(0, 2, 3, 1).reshape(1, GRID[0] * GRID[1], width)
        # The class token with its position, and the patches' positions for this grid: fixed.
        self.register_buffer("cls", cls + positions[:, :1])
        self.register_buffer("positions", grid)
        for index, block in enumerate(self.blocks):
            prefix = f"encoder.layer.{index}."
            a = prefix + "attention."
            block.norm1.weight.data, block.norm1.bias.data = weights[prefix + "norm1.weight"], weights[prefix + "norm1.bias"]
            block.qkv.weight.data = torch.cat([weights[a + f"attention.{n}.weight"] for n in ("query", "key", "value")])
            block.qkv.bias.data = torch.cat([weights[a + f"attention.{n}.bias"] for n in ("query", "key", "value")])
            block.proj.weight.data, block.proj.bias.data = weights[a + "output.dense.weight"], weights[a + "output.dense.bias"]
            block.scale1.data = weights[prefix + "layer_scale1.lambda1"]
            block.norm2.weight.data, block.norm2.bias.data = weights[prefix + "norm2.weight"], weights[prefix + "norm2.bias"]
            block.fc1.weight.data, block.fc1.bias.data = weights[prefix + "mlp.fc1.weight"], weights[prefix + "mlp.fc1.bias"]
            block.fc2.weight.data, block.fc2.bias.data = weights[prefix + "mlp.fc2.weight"], weights[prefix + "mlp.fc2.bias"]
            block.scale2.data = weights[prefix + "layer_scale2.lambda1"]
        mean = torch.tensor(MEAN[::-1]).reshape(1, 3, 1, 1) * 255
        std = torch.tensor(STD[::-1]).reshape(1, 3, 1, 1) * 255
        self.register_buffer("mean", mean)
        self.register_buffer("std", std)

    def forward(self, bgr, taps):
        top = (INPUT[0] - GRID[0] * PATCH) // 2
        left = (INPUT[1] - GRID[1] * PATCH) // 2
        x = bgr[:, :, top:top + GRID[0] * PATCH, left:left + GRID[1] * PATCH]
        x = (x - self.mean) / self.std
        x = x.flip(1)  # BGR to RGB, after the per-channel normalisation in BGR order
        x = self.patch(x).flatten(2).transpose(1, 2) + self.positions
        x = torch.cat([self.cls.expand(x.shape[0], -1, -1), x], dim=1)
        tapped = []
        for index, block in enumerate(self.blocks, start=1):
            x = block(x)
            if index in taps:
                tapped.append(x)
        return tapped


def pooled(tokens):
    """Per tapped block: the class token, the mean and the standard deviation of the patch
    tokens, each after a signed log1p, side by side."""
    parts = []
    for x in tokens:
        patches = x[:, 1:]
        mean = patches.mean(dim=1)
        std = (patches - mean[:, None]).square().mean(dim=1).sqrt()
        for part in (x[:, 0], mean, std):
            parts.append(torch.sign(part) * torch.log1p(part.abs()))
    return torch.cat(parts, dim=1)
