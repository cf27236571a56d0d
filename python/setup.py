"""Bundles the shared libraries into the package, from the first of:
  1. the CMake build in CYCLEPERIOD_BUILD_DIR, when it is set;
  2. the build in ../build/release beside this folder;
  3. a build made here with CMake (in ../build/python), when this folder is
     in the project's source tree.
Elsewhere, without a build, the package holds the module alone when the
system has the libraries (the Debian packages, a CMake install), and
otherwise stops, saying what to run: never an install that cannot import."""

import ctypes.util
import os
import shutil
import subprocess
import sys

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
STEMS = ("cycleperiod", "cycleperiod_stream")
NAMES = tuple(f"lib{stem}.so" for stem in STEMS)


def _found(build):
    return [os.path.join(build, name) for name in NAMES if os.path.exists(os.path.join(build, name))]


def _fail(message):
    sys.exit(f"cycleperiod: {message}")


def _build_here():
    """The libraries built with CMake from the source tree above."""
    build = os.path.join(SOURCE, "build", "python")
    cmake = shutil.which("cmake")
    if cmake is None:
        _fail("no library build and no cmake to make one: install cmake and a C++ compiler "
              "(apt-get install cmake g++), or build the project first (cmake --preset release && "
              "cmake --build --preset release) and run pip again")
    print(f"cycleperiod: building the libraries with CMake in {build}", flush=True)
    steps = [[cmake, "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DCYCLEPERIOD_BUILD_TESTS=OFF",
              "-DCYCLEPERIOD_BUILD_TOOLS=OFF", "-DCYCLEPERIOD_BUILD_CROSS_HOST=OFF"],
             [cmake, "--build", build, "--target", *STEMS, "--parallel", str(min(4, os.cpu_count() or 1))]]
    for step in steps:
        if subprocess.run(step).returncode != 0:
            _fail(f"the CMake build failed ({' '.join(step)}): see its messages above")
    found = _found(build)
    if len(found) != len(NAMES):
        _fail(f"the CMake build in {build} made no {', '.join(NAMES)}")
    return found


def _libraries():
    explicit = os.environ.get("CYCLEPERIOD_BUILD_DIR")
    if explicit:
        found = _found(explicit)
        if len(found) != len(NAMES):
            _fail(f"CYCLEPERIOD_BUILD_DIR={explicit} does not hold {' and '.join(NAMES)}: build them there first "
                  f"(cmake --build {explicit})")
        return found
    found = _found(os.path.join(SOURCE, "build", "release"))
    if len(found) == len(NAMES):
        return found
    if os.path.exists(os.path.join(SOURCE, "CMakeLists.txt")) and os.path.isdir(os.path.join(SOURCE, "include")):
        return _build_here()
    if all(ctypes.util.find_library(stem) for stem in STEMS):
        print("cycleperiod: no library build; the module will use the system's libraries")
        return []
    _fail("no cycleperiod library to bundle and none on the system: run pip on the python folder of the "
          "source tree (it builds the libraries with CMake), or build them (cmake --preset release && "
          "cmake --build --preset release) and set CYCLEPERIOD_BUILD_DIR to the build folder, or install the "
          "libcycleperiod0 package")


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
