#!/usr/bin/env python3
"""A Python host of the installed library through ctypes, as a script embeds it: renders the
first second of a module as 16-bit stereo into OUT.raw. LIBRARY is the shared library, or the
plugin (plugin.c) that carries the static one, whose own call is then checked too.
    python3 ctypes_host.py LIBRARY MODULE.xm OUT.raw"""
import ctypes
import sys

RATE = 44100


def fail(what):
    sys.exit(f"ctypes host: {what}")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    library, module, out = sys.argv[1:]
    lib = ctypes.CDLL(library)
    lib.tolv_version.restype = ctypes.c_char_p
    lib.tolv_create.restype = ctypes.c_void_p
    lib.tolv_free.argtypes = [ctypes.c_void_p]
    lib.tolv_load_file.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.tolv_error_message.argtypes = [ctypes.c_void_p]
    lib.tolv_error_message.restype = ctypes.c_char_p
    lib.tolv_render_int16.argtypes = [
        ctypes.c_void_p, ctypes.POINTER(ctypes.c_int16), ctypes.c_int]

    version = lib.tolv_version().decode()
    major, minor, patch = (int(part) for part in version.split("."))
    if lib.tolv_version_number() != major * 10000 + minor * 100 + patch:
        fail(f"tolv_version_number() {lib.tolv_version_number()} is not {version}")

    player = lib.tolv_create()
    if not player:
        fail("no player")
    if lib.tolv_load_file(player, module.encode()) != 0:
        fail(lib.tolv_error_message(player).decode())
    pcm = (ctypes.c_int16 * (2 * RATE))()
    got = lib.tolv_render_int16(player, pcm, RATE)
    lib.tolv_free(player)
    if got != RATE:
        fail(f"rendered {got} frames of {RATE}")
    peak = max(abs(value) for value in pcm)
    if peak == 0:
        fail("a silent second")
    if hasattr(lib, "plugin_peak"):
        lib.plugin_peak.argtypes = [ctypes.c_char_p, ctypes.c_int]
        if lib.plugin_peak(module.encode(), RATE) != peak:
            fail("the plugin's peak is not the host's")
    with open(out, "wb") as file:
        file.write(bytes(pcm))
    print(f"{version}: {got} frames, peak {peak}")


main()
