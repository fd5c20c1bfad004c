"""The command's progress on standard error, as the command-line host shows its own."""

from __future__ import annotations

from typing import TextIO

# Carriage return, then erase to the end of the line.
_CLEAR_LINE = "\r\x1b[K"


class ProgressLine:
    """A line "rated N of TOTAL" that rewrites itself in place on a terminal; messages go out
    through it so that they never share a line with it. Not on a terminal, only the messages
    are written."""

    def __init__(self, stream: TextIO, total: int, enabled: bool):
        self._stream = stream
        self._total = total
        self._enabled = enabled
        self._done = 0
        self._shown = False

    def update(self, done: int) -> None:
        self._done = done
        if self._enabled:
            self._stream.write(f"{_CLEAR_LINE}rated {done} of {self._total}")
            self._stream.flush()
            self._shown = True

    def message(self, line: str) -> None:
        self._clear()
        self._stream.write(line + "\n")
        if self._shown:
            self.update(self._done)
        self._stream.flush()

    def finish(self) -> None:
        self._clear()
        self._shown = False
        self._stream.flush()

    def _clear(self) -> None:
        if self._enabled and self._shown:
            self._stream.write(_CLEAR_LINE)


def escaped(text: str) -> str:
    """Control characters as the host's error lines write them (\\n, \\t, \\xHH), so that no
    name can split a line or forge one."""
    out = []
    for character in text:
        if character == "\n":
            out.append("\\n")
        elif character == "\t":
            out.append("\\t")
        elif ord(character) < 0x20 or ord(character) == 0x7F:
            out.append(f"\\x{ord(character):02X}")
        else:
            out.append(character)
    return "".join(out)
