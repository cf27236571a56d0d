"""Finding and loading the project's shared libraries with ctypes."""

import ctypes
import ctypes.util
import os
import sys


def load_library(stem, variable):
    """The library `stem` (cycleperiod, cycleperiod_stream) as (path, CDLL).

    Looked for, in this order: at the path in the environment variable
    `variable`; beside this module; on the system's library path. Raises
    ImportError, naming every place tried, when none loads.
    """
    explicit = os.environ.get(variable)
    if explicit:
        candidates = [explicit]
    else:
        here = os.path.dirname(os.path.abspath(__file__))
        names = [f"{stem}.dll"] if sys.platform == "win32" else [f"lib{stem}.so", f"lib{stem}.so.0"]
        candidates = [os.path.join(here, name) for name in names if os.path.exists(os.path.join(here, name))]
        system = ctypes.util.find_library(stem)
        candidates += [system] if system else []
    errors = []
    for path in candidates:
        try:
            return path, ctypes.CDLL(path)
        except OSError as error:
            errors.append(f"{path}: {error}")
    detail = "; ".join(errors) if errors else "not found"
    raise ImportError(
        f"cannot load the {stem} library ({detail}): set {variable} to the path of lib{stem}.so or "
        f"{stem}.dll, or install it"
    )
