"""python -m vyr.ray rate PATHS... --address ADDRESS --output results.parquet

Rates image files across a Ray cluster and writes the ratings as Parquet or JSON Lines, with
the fields of ``vyr rate --format jsonl`` and in the order ``vyr rate`` takes the files.
"""

from __future__ import annotations

import argparse
import ipaddress
import logging
import os
import sys
from typing import Any, Iterator

# Exit statuses, as the command-line host's.
ALL_RATED = 0
SOME_FAILED = 1
USAGE_OR_CONFIGURATION_ERROR = 2


def _arguments(argv: list[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        prog="python -m vyr.ray", description="Rates photographs across a Ray cluster."
    )
    commands = parser.add_subparsers(dest="command", required=True)
    rate = commands.add_parser("rate", help="Rate image files and folders of images")
    rate.add_argument("paths", nargs="*", help="Image files and folders (searched recursively)")
    rate.add_argument(
        "--files-from", metavar="LIST", help="A file naming one image file per line, to rate too"
    )
    rate.add_argument("--address", required=True, help="The Ray cluster's address, HOST:PORT")
    rate.add_argument(
        "--output", required=True, help="The results: FILE.parquet, or FILE.jsonl for JSON Lines"
    )
    rate.add_argument("-c", "--config", help="Host configuration (default: the packaged one)")
    rate.add_argument("--actors", type=int, default=2, help="Raters across the cluster")
    rate.add_argument("--jobs", type=int, default=1, help="Images each rater rates at once")
    rate.add_argument("--batch-size", type=int, default=16, help="Images handed to a rater at once")
    arguments = parser.parse_args(argv)
    if not arguments.paths and not arguments.files_from:
        parser.error("give image files, folders or --files-from")
    if not arguments.output.endswith((".parquet", ".jsonl")):
        parser.error("--output must end in .parquet or .jsonl")
    for name in ("actors", "jobs", "batch_size"):
        if getattr(arguments, name) < 1:
            parser.error(f"--{name.replace('_', '-')} must be at least 1")
    return arguments


def _is_loopback(address: str) -> bool:
    host = address.rpartition(":")[0].strip("[]") or address
    if host == "localhost":
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def _files(arguments: argparse.Namespace) -> list[str]:
    import vyr

    files = vyr.find_image_files(arguments.paths)
    if arguments.files_from:
        with open(arguments.files_from, encoding="utf-8") as listing:
            files += [line.rstrip("\n") for line in listing if line.strip()]
    return files


def _outcomes(arguments: argparse.Namespace, files: list[str]) -> Iterator[dict[str, Any]]:
    """Each file's output row, in the order of the files; a failed file's row holds its error."""
    import ray

    from . import RateBatches

    # Standard error is for failed files, as the host's, and Ray's errors; Ray's progress bars
    # show on a terminal.
    os.environ.setdefault("RAY_DATA_LOG_LEVEL", "ERROR")
    ray.init(address=arguments.address, log_to_driver=False, logging_level=logging.WARNING)
    try:
        context = ray.data.DataContext.get_current()
        # The output keeps the order of the files, as the host's does.
        context.execution_options.preserve_order = True
        context.enable_progress_bars = sys.stderr.isatty()
        rated = ray.data.from_items([{"path": path} for path in files]).map_batches(
            RateBatches,
            fn_constructor_kwargs={"config": arguments.config, "jobs": arguments.jobs},
            compute=ray.data.ActorPoolStrategy(size=arguments.actors),
            batch_size=arguments.batch_size,
            num_cpus=arguments.jobs,
        )
        for batch in rated.iter_batches(batch_format="pyarrow", batch_size=None):
            yield from batch.to_pylist()
    finally:
        ray.shutdown()


def _write(output: str, outcomes: Iterator[dict[str, Any]]) -> int:
    """Writes the rated files' fields, reports each failed file on standard error as the host
    does, and returns how many failed."""
    from . import ERROR_COLUMN
    from .output import JsonLinesOutput, ParquetOutput

    failed = 0
    with (ParquetOutput if output.endswith(".parquet") else JsonLinesOutput)(output) as written:
        for row in outcomes:
            error = row.pop(ERROR_COLUMN)
            if error is None:
                written.write(_without_nulls(row))
            else:
                failed += 1
                print(f"vyr: error: {row['path']}: {error}", file=sys.stderr)
    return failed


def _without_nulls(value: Any) -> Any:
    """The row as the host writes it: Arrow gives a field that a row lacks (because other rows
    of its table have it) as None."""
    if isinstance(value, dict):
        return {name: _without_nulls(item) for name, item in value.items() if item is not None}
    if isinstance(value, list):
        return [_without_nulls(item) for item in value]
    return value


def main(argv: list[str] | None = None) -> int:
    arguments = _arguments(sys.argv[1:] if argv is None else argv)
    # Ray turns a loopback address into this machine's outward address before it connects; a
    # cluster on loopback, which listens there only, is reached on loopback as given.
    if _is_loopback(arguments.address):
        os.environ["RAY_ENABLE_WINDOWS_OR_OSX_CLUSTER"] = "0"
    import vyr

    try:
        # Checked here, before any actor fails on it.
        vyr.check_configuration(arguments.config or vyr.DEFAULT_CONFIGURATION)
        files = _files(arguments)
    except vyr.ConfigurationError as error:
        print(f"vyr: configuration error: {error}", file=sys.stderr)
        return USAGE_OR_CONFIGURATION_ERROR
    except OSError as error:
        print(f"vyr: error: {error}", file=sys.stderr)
        return USAGE_OR_CONFIGURATION_ERROR
    failed = _write(arguments.output, _outcomes(arguments, files))
    return ALL_RATED if failed == 0 else SOME_FAILED


if __name__ == "__main__":
    sys.exit(main())
