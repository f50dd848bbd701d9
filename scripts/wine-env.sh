# Sourced by the scripts that run Windows programs: where Debian's 64-bit Wine lives, the
# project's prefix, and a persistent wineserver so that a run of many programs starts Wine's
# services once. Debian's wine64 keeps its loader outside PATH, and `wine` on PATH wants the
# 32-bit half, which these machines cannot run.
WINE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WINE=${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
WINESERVER=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver)}
export WINEPREFIX=${WINEPREFIX:-${WINE_ROOT}/build/wine/prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or HTML engine: the prefix is made without offering to download them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# Makes the prefix on first use, and brings it up to date when the settings below change (the
# stamp names their version). Programs that start at the same moment wait for the one that
# makes it.
WINE_PREFIX_STAMP=.tolvarinesk-prefix-1
prepare_wine_prefix()
{
    [ -f "${WINEPREFIX}/${WINE_PREFIX_STAMP}" ] && return 0
    mkdir -p "$(dirname "${WINEPREFIX}")"
    (
        flock 9
        if [ ! -f "${WINEPREFIX}/${WINE_PREFIX_STAMP}" ]; then
            # wineboot says on stderr that the 32-bit half is missing; that is expected here.
            "${WINE}" wineboot --init >/dev/null 2>&1
            # Wine has no Arial. Where a face is missing, its font mapper goes by the family the
            # program asks for, and the title card asks for FF_ROMAN: a serif face. Windows has
            # Arial, and on Linux fontconfig stands Liberation Sans in for it; so does this.
            "${WINE}" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial \
                /d 'Liberation Sans' /f >/dev/null 2>&1
            # The virtual displays have no window manager. Wine would wait for one to confirm
            # each window's removal (2 s apiece); left unmanaged, windows go at once.
            "${WINE}" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
                >/dev/null 2>&1
            # The sound goes through ALSA, where the tests give it a device that writes a file.
            "${WINE}" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >/dev/null 2>&1
            "${WINESERVER}" -w
            touch "${WINEPREFIX}/${WINE_PREFIX_STAMP}"
        fi
    ) 9>"${WINEPREFIX}.lock"
}

# Keeps a wineserver (and with it Wine's services) running until stop_wine_session, so that
# each program starts in a fraction of a second. The services start here, with nothing of the
# caller's open, by a first program that does nothing. Wine's desktop process stays on the X
# display that was current when the session began: a script that starts its own display
# starts its own session after it.
start_wine_session()
{
    prepare_wine_prefix
    stop_wine_session
    "${WINESERVER}" -p
    "${WINE}" cmd /c exit <&- >/dev/null 2>&1
}

stop_wine_session()
{
    "${WINESERVER}" -k >/dev/null 2>&1 || true
    "${WINESERVER}" -w >/dev/null 2>&1 || true
}
