"""The small head over the backbone's pooled features: standardisation and a principal
component projection (one linear map), then an ensemble of small MLPs whose logits are
averaged; one output for the score, six for the causes."""

import numpy as np
import torch

COMPONENTS = 256


class Head(torch.nn.Module):
    def __init__(self, inputs, hidden, members, outputs=7):
        super().__init__()
        components = min(COMPONENTS, inputs)  # fewer features than components: all of them
        self.project = torch.nn.Linear(inputs, components)
        self.project.requires_grad_(False)
        self.hidden = torch.nn.ModuleList(torch.nn.Linear(components, hidden) for _ in range(members))
        self.out = torch.nn.ModuleList(torch.nn.Linear(hidden, outputs) for _ in range(members))

    def member_logits(self, projected, member):
        return self.out[member](torch.tanh(self.hidden[member](projected)))

    def forward(self, features):
        z = self.project(features)
        logits = [out(torch.tanh(hidden(z))) for hidden, out in zip(self.hidden, self.out)]
        return torch.stack(logits).mean(dim=0)


def fit_projection(head, features):
    """Standardise with the training set's mean and deviation, then its leading principal
    components, scaled to unit variance: folded into one linear layer."""
    x = torch.as_tensor(features, dtype=torch.float32)
    mean, std = x.mean(0), x.std(0).clamp_min(1e-6)
    z = (x - mean) / std
    # A randomised decomposition, seeded: the leading components in a fraction of the time.
    torch.manual_seed(0)
    kept = head.project.out_features
    _, s, v = torch.pca_lowrank(z, q=min(kept + 32, z.shape[1]), center=False, niter=4)
    components = v[:, :kept].T / (s[:kept, None] / (len(x) - 1) ** 0.5)
    weight = components / std[None]
    head.project.weight.data = weight.float()
    head.project.bias.data = (-(weight @ mean)).float()


def _pairs(groups, targets, margin=0.02):
    first, second = [], []
    for group in np.unique(groups):
        index = np.flatnonzero(groups == group)
        t = targets[index]
        i, j = np.meshgrid(index, index, indexing="ij")
        keep = (t[:, None] - t[None, :]) > margin
        first.append(i[keep])
        second.append(j[keep])
    return torch.as_tensor(np.concatenate(first)), torch.as_tensor(np.concatenate(second))


def fit(features, score_targets, cause_targets, groups, hidden=64, members=3, steps=1000,
        decay=3e-4, ranking=0.2, cause_weight=1.0, seed=9):
    """Full-batch Adam on the squared error of the score, a logistic ranking loss on pairs of
    copies of one photograph (the better one must score higher) and the cross entropy of each
    cause against its strength."""
    head = Head(features.shape[1], hidden, members)
    fit_projection(head, features)
    with torch.no_grad():
        x = head.project(torch.as_tensor(features, dtype=torch.float32))
    q = torch.as_tensor(score_targets, dtype=torch.float32)
    c = torch.as_tensor(cause_targets, dtype=torch.float32)
    better, worse = _pairs(groups, score_targets)
    for member in range(members):
        torch.manual_seed(seed + member)
        for layer in (head.hidden[member], head.out[member]):
            torch.nn.init.xavier_uniform_(layer.weight)
            torch.nn.init.zeros_(layer.bias)
        parameters = list(head.hidden[member].parameters()) + list(head.out[member].parameters())
        optimiser = torch.optim.Adam(parameters, lr=3e-3, weight_decay=0)
        for _ in range(steps):
            optimiser.zero_grad()
            logits = head.member_logits(x, member)
            score = torch.sigmoid(logits[:, 0])
            loss = torch.mean((score - q) ** 2) * 10
            if ranking > 0 and len(better):
                loss = loss + ranking * torch.nn.functional.softplus(
                    -(logits[better, 0] - logits[worse, 0])).mean()
            loss = loss + cause_weight * torch.nn.functional.binary_cross_entropy_with_logits(
                logits[:, 1:], c)
            loss = loss + decay * sum((p ** 2).sum() for p in parameters if p.dim() == 2)
            loss.backward()
            optimiser.step()
    return head.eval()


def predict(head, features):
    with torch.no_grad():
        logits = head(torch.as_tensor(features, dtype=torch.float32))
        return torch.sigmoid(logits).numpy()
