"""The package's exception."""

from __future__ import annotations


class VoderiError(Exception):
    """A stream, an archive or a member that cannot be read or written as asked.

    str(error) says what is wrong, in the library's words. `code` is the C
    library's result number (voderi.h's enum voderi_result) when the codec
    found the fault: 1 a dictionary byte that is not 4, 5 or 6, 2 a
    literal-mode byte that is neither 0 nor 1, 3 an input too short for any
    stream, 4 a damaged stream (cut short, a match that reaches back before
    the start, bytes after the end code). It is None when the archive, a
    member's path or the file system is at fault.
    """

    code: int | None

    def __init__(self, text: str, code: int | None = None) -> None:
        super().__init__(text)
        self.code = code

    def __reduce__(self) -> tuple[type[VoderiError], tuple[str, int | None]]:
        return type(self), (self.args[0], self.code)
