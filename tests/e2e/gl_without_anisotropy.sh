#!/usr/bin/env bash
# The texture registry on a GL that lacks the anisotropic-filtering extension (Mesa can hide
# it): registering must raise no GL error and still give a bound, mipmapped texture.
# Usage: gl_without_anisotropy.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD_DIR=$1
SOURCE_DIR=$2
source "${SOURCE_DIR}/scripts/xvfb.sh"
start_xvfb
MESA_EXTENSION_OVERRIDE="-GL_EXT_texture_filter_anisotropic -GL_ARB_texture_filter_anisotropic" \
    "${BUILD_DIR}/tests/gfx_tests" --gtest_filter='TextureRegistryTest.*'
