"""Rates the technical quality of photographs, exactly as the command-line host ``vyr`` does.

>>> import vyr
>>> rater = vyr.Rater()                    # the packaged configuration, network and tags
>>> rating = rater.rate("holiday.jpg")     # or a PIL image, or a NumPy uint8 array (RGB or grey)
>>> rating.score, [(tag.name, tag.score) for tag in rating.tags], rating.faces
>>> rated = rater.rate_many(paths)         # in parallel: a Rating or an exception per path
"""

from importlib import metadata as _metadata

from ._rater import (
    DEFAULT_CONFIGURATION,
    ChannelOrder,
    Image,
    PathLike,
    Rater,
    Rating,
    RatingError,
    Tag,
    find_image_files,
)
from ._vyr import (
    MAXIMUM_JOBS,
    MAXIMUM_PIXELS,
    ConfigurationError,
    check_configuration,
    library_version,
)

#: The installed package's version, the project's (the library's is :func:`library_version`).
__version__: str = _metadata.version(__name__)

__all__ = [
    "DEFAULT_CONFIGURATION",
    "MAXIMUM_JOBS",
    "MAXIMUM_PIXELS",
    "ChannelOrder",
    "ConfigurationError",
    "Image",
    "PathLike",
    "Rater",
    "Rating",
    "RatingError",
    "Tag",
    "__version__",
    "check_configuration",
    "find_image_files",
    "library_version",
]
