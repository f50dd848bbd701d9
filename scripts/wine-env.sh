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

# Makes the prefix on first use. Programs that start at the same moment wait for the one that
# makes it.
prepare_wine_prefix()
{
    [ -f "${WINEPREFIX}/.made" ] && return 0
    mkdir -p "$(dirname "${WINEPREFIX}")"
    (
        flock 9
        if [ ! -f "${WINEPREFIX}/.made" ]; then
            rm -rf "${WINEPREFIX}"
            # wineboot says on stderr that the 32-bit half is missing; that is expected here.
            "${WINE}" wineboot --init >/dev/null 2>&1
            # Wine has no Arial. Where a face is missing, its font mapper goes by the family the
            # program asks for, and the title card asks for FF_ROMAN: a serif face. Windows has
            # Arial, and on Linux fontconfig stands Liberation Sans in for it; so does this.
            "${WINE}" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial \
                /d 'Liberation Sans' /f >/dev/null 2>&1
            "${WINESERVER}" -w
            touch "${WINEPREFIX}/.made"
        fi
    ) 9>"${WINEPREFIX}.lock"
}

# Keeps a wineserver (and with it Wine's desktop and services) running until
# stop_wine_session, so that each program starts in a fraction of a second. Wine's desktop
# process stays on the X display that was current when the session began: a script that
# starts its own display starts its own session after it.
start_wine_session()
{
    prepare_wine_prefix
    "${WINESERVER}" -k >/dev/null 2>&1 || true
    "${WINESERVER}" -w >/dev/null 2>&1 || true
    "${WINESERVER}" -p
}

stop_wine_session()
{
    "${WINESERVER}" -k >/dev/null 2>&1 || true
    "${WINESERVER}" -w >/dev/null 2>&1 || true
}
