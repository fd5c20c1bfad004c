"""The builder of the default image-quality network: a pretrained backbone, frozen, under a small
head fitted to degraded copies of the calibration photographs, exported for the engine."""
