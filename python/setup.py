"""Bundles the shared libraries of a CMake build into the package: those in
CYCLEPERIOD_BUILD_DIR when it is set, else in ../build/release beside this
folder. Without a build, the package holds the module alone, which then finds
the libraries on the system (the Debian packages, or a CMake install)."""

import os
import shutil

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = os.path.dirname(os.path.abspath(__file__))
# The stream library is bundled too when the build has one.
NAMES = ("libcycleperiod.so", "libcycleperiod_stream.so")


def _libraries():
    explicit = os.environ.get("CYCLEPERIOD_BUILD_DIR")
    build = explicit or os.path.join(HERE, os.pardir, "build", "release")
    found = [os.path.join(build, name) for name in NAMES if os.path.exists(os.path.join(build, name))]
    if explicit and not found:
        raise SystemExit(f"CYCLEPERIOD_BUILD_DIR={explicit} holds no libcycleperiod.so: build it first")
    if not found:
        print(f"cycleperiod: no library build in {build}; the module will use the system's libraries")
    return found


LIBRARIES = _libraries()


class BuildWithLibraries(build_py):
    def run(self):
        super().run()
        for path in LIBRARIES:
            # The file itself, not the development link, under the name the module looks for.
            shutil.copy(os.path.realpath(path), os.path.join(self.build_lib, "cycleperiod", os.path.basename(path)))


class PlatformDistribution(Distribution):
    def has_ext_modules(self):
        return bool(LIBRARIES)  # a wheel with libraries inside is for this platform only


setup(cmdclass={"build_py": BuildWithLibraries}, distclass=PlatformDistribution)
