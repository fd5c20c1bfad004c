"""Rates the technical quality of photographs, exactly as the command-line host ``vyr`` does.

>>> import vyr
>>> rater = vyr.Rater()                    # the packaged configuration, network and tags
>>> rating = rater.rate("holiday.jpg")     # or a NumPy uint8 array, BGR or grey
>>> rating.score, [(tag.name, tag.score) for tag in rating.tags], rating.faces
>>> ratings = rater.rate_many(paths)       # in parallel, on the rater's jobs
"""

from ._rater import DEFAULT_CONFIGURATION, Rater, Rating, Tag, find_image_files
from ._vyr import ConfigurationError, RatingError, check_configuration, library_version

__all__ = [
    "DEFAULT_CONFIGURATION",
    "ConfigurationError",
    "Rater",
    "Rating",
    "RatingError",
    "Tag",
    "check_configuration",
    "find_image_files",
    "library_version",
]
