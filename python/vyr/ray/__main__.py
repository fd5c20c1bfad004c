"""python -m vyr.ray rate PATHS... --output results.parquet [--address HOST:PORT]

Rates image files across a Ray cluster and writes the ratings as Parquet or JSON Lines, with
the fields of ``vyr rate --format jsonl`` and in the order ``vyr rate`` takes the files.
Without ``--address`` it starts a Ray cluster on this machine for the run and stops it at the
end.
"""

from __future__ import annotations

import argparse
import contextlib
import ipaddress
import logging
import os
import sys
import tempfile
from typing import Any, Iterator, TextIO

from .progress import ProgressLine, escaped

# Exit statuses, as the command-line host's.
ALL_RATED = 0
SOME_FAILED = 1
USAGE_OR_CONFIGURATION_ERROR = 2


def _arguments(argv: list[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        prog="python -m vyr.ray", description="Rates photographs across a Ray cluster."
    )
    commands = parser.add_subparsers(dest="command", required=True)
    rate = commands.add_parser(
        "rate",
        help="Rate image files and folders of images",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="""examples:
  python -m vyr.ray rate ~/Pictures --output ratings.parquet
      on a cluster started on this machine for the run
  python -m vyr.ray rate --files-from list.txt --address HEAD:6379 --output ratings.jsonl
      on a running cluster, whose nodes read the files at the same paths

exit status: 0 every image rated, 1 some failed (each named on standard error),
2 usage or configuration error""",
    )
    rate.add_argument("paths", nargs="*", help="Image files and folders (searched recursively)")
    rate.add_argument(
        "--files-from", metavar="LIST", help="A file naming one image file per line, to rate too"
    )
    rate.add_argument(
        "--address",
        help="A running Ray cluster's address, HOST:PORT (default: a cluster on this machine, "
        "started for the run and stopped at its end)",
    )
    rate.add_argument(
        "--output", required=True, help="The results: FILE.parquet, or FILE.jsonl for JSON Lines"
    )
    rate.add_argument("-c", "--config", help="Host configuration (default: the packaged one)")
    rate.add_argument(
        "--actors", type=int, help="Raters across the cluster (default: its CPUs / --jobs)"
    )
    rate.add_argument("--jobs", type=int, default=1, help="Images each rater rates at once")
    rate.add_argument("--batch-size", type=int, default=16, help="Images handed to a rater at once")
    rate.add_argument(
        "-q", "--quiet", action="store_true", help="No progress line, only the failed files"
    )
    arguments = parser.parse_args(argv)
    if not arguments.paths and not arguments.files_from:
        parser.error("give image files, folders or --files-from")
    if not arguments.output.endswith((".parquet", ".jsonl")):
        parser.error("--output must end in .parquet or .jsonl")
    for name in ("actors", "jobs", "batch_size"):
        if getattr(arguments, name) is not None and getattr(arguments, name) < 1:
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


def _files(arguments: argparse.Namespace) -> list[bytes]:
    """The files to rate, as bytes: a name need not be UTF-8, and Arrow keeps bytes exactly."""
    import vyr

    files = [os.fsencode(path) for path in vyr.find_image_files(arguments.paths)]
    if arguments.files_from:
        with open(arguments.files_from, "rb") as listing:
            files += [line.rstrip(b"\n") for line in listing if line.strip()]
    return files


def _outcomes(arguments: argparse.Namespace, files: list[bytes]) -> Iterator[dict[str, Any]]:
    """Each file's output row, in the order of the files; a failed file's row holds its error."""
    import ray

    from . import RateBatches

    # Ray's progress bars stay off standard error, which has the command's own progress line.
    os.environ.setdefault("RAY_DATA_LOG_LEVEL", "ERROR")
    # Without an address Ray starts a cluster of this machine's CPUs, which shutdown() stops;
    # it listens on loopback only, as nothing outside this machine takes part.
    local: dict[str, Any] = {} if arguments.address else {"_node_ip_address": "127.0.0.1"}
    ray.init(
        address=arguments.address,
        log_to_driver=False,
        logging_level=logging.WARNING,
        include_dashboard=False,
        **local,
    )
    try:
        context = ray.data.DataContext.get_current()
        # The output keeps the order of the files, as the host's does.
        context.execution_options.preserve_order = True
        context.enable_progress_bars = False
        actors = arguments.actors or max(1, int(ray.cluster_resources().get("CPU", 1)) // arguments.jobs)
        rated = ray.data.from_items([{"path": path} for path in files]).map_batches(
            RateBatches,
            fn_constructor_kwargs={"config": arguments.config, "jobs": arguments.jobs},
            compute=ray.data.ActorPoolStrategy(size=min(actors, max(1, len(files)))),
            batch_size=arguments.batch_size,
            num_cpus=arguments.jobs,
        )
        batch: Any
        for batch in rated.iter_batches(batch_format="pyarrow", batch_size=None):
            yield from batch.to_pylist()
    finally:
        ray.shutdown()


@contextlib.contextmanager
def _ray_output_held() -> Iterator[TextIO]:
    """Standard error for the command's own lines, while what Ray writes to the process's
    standard error is held in a temporary file: printed after the command's lines if the run
    fails, dropped otherwise. Ray's core prints info lines, and an error line on every run with
    an actor pool (Ray Data passes the actors' arguments through the object store and lets
    them restart: ray-project/ray#53727), none of which is about the user's files."""
    sys.stderr.flush()
    # A file name's bytes go out as they are, as the host writes them.
    own = os.fdopen(os.dup(2), "w", encoding="utf-8", errors="surrogateescape")
    with tempfile.TemporaryFile() as held:
        os.dup2(held.fileno(), 2)
        try:
            yield own
        except BaseException:
            sys.stderr.flush()
            os.dup2(own.fileno(), 2)
            held.seek(0)
            own.write(held.read().decode("utf-8", "replace"))
            raise
        finally:
            sys.stderr.flush()
            os.dup2(own.fileno(), 2)
            own.close()


def _write(
    output: str, files: list[bytes], outcomes: Iterator[dict[str, Any]], progress: ProgressLine
) -> int:
    """Writes the rated files' fields, reports each failed file on standard error as the host
    does (its name as its bytes), and returns how many failed. The outcomes are in the order of
    the files."""
    from . import ERROR_COLUMN
    from .output import JsonLinesOutput, ParquetOutput

    failed = 0
    done = 0
    with (ParquetOutput if output.endswith(".parquet") else JsonLinesOutput)(output) as written:
        for file, row in zip(files, outcomes):
            error = row.pop(ERROR_COLUMN)
            if error is None:
                written.write(_without_nulls(row))
            else:
                failed += 1
                progress.message(escaped(f"vyr: error: {os.fsdecode(file)}: {error}"))
            done += 1
            progress.update(done)
    progress.finish()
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
    if arguments.address is None or _is_loopback(arguments.address):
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
    show_progress = sys.stderr.isatty() and not arguments.quiet
    with _ray_output_held() as own_output:
        progress = ProgressLine(own_output, len(files), show_progress)
        # No files, no cluster: the output is written empty, as the host prints no rows.
        outcomes = _outcomes(arguments, files) if files else iter([])
        failed = _write(arguments.output, files, outcomes, progress)
    return ALL_RATED if failed == 0 else SOME_FAILED


if __name__ == "__main__":
    sys.exit(main())
