# Sourced by the tests that look at the running program's window from outside (the Linux
# program and the Windows one under Wine): check_title_card takes two screenshots and checks
# the title card and the overlay in them. The title card fills rows 150..449 across the full
# width (its text bands land where the 512-row texture squeezed into 300 rows puts them),
# upright and not mirrored, grey on black, the credit line below the title; the time overlay
# stays pure white on black in the top six rows.

# The window's 800 × 600 corner of the screen as text: one line per row, 2400 byte values.
shoot()
{
    xwd -root -silent | convert xwd:- -crop 800x600+0+0 +repage -depth 8 rgb:- |
        od -An -v -tu1 -w2400 >"$1"
}

# Figures of one picture: the lit rows below the overlay, per-row brightness of the title and
# the credit line, the title's extent, two pixels of the T, and the overlay's pixels.
analyse()
{
    awk '
        {
            y = NR - 1; lit = 0; maxr = 0; left = -1; right = -1
            for (x = 0; x < 800; x++) {
                r = $(3 * x + 1); g = $(3 * x + 2); b = $(3 * x + 3)
                if (r + g + b > 0) { lit++; if (left < 0) left = x; right = x }
                if (r > maxr) maxr = r
                if (r != g || g != b) coloured++
                if (y < 6 && r + g + b > 0 && !(r == 255 && g == 255 && b == 255)) overlay_grey++
                if (y < 6 && x < 20) prefix = prefix (r == 255 ? "#" : (r == 0 ? "." : "?"))
            }
            if (y < 6) overlay += lit
            else if (lit) { if (first < 0) first = y; last = y }
            if (y == 285) { title_maxr = maxr; title_lit = lit }
            if (y >= 265 && y <= 300 && lit) {
                if (title_left < 0 || left < title_left) title_left = left
                if (right > title_right) title_right = right
            }
            if (y == 320) credit_maxr = maxr
            if (y == 271) bar = $(3 * 20 + 1)    # the T: its bar reaches column 20...
            if (y == 295) foot = $(3 * 20 + 1)   # ...and nothing is left of its stem at the foot
        }
        BEGIN { first = -1; last = -1; title_left = -1; title_right = -1 }
        END {
            printf "first_lit %d\nlast_lit %d\noverlay_lit %d\noverlay_grey %d\ncoloured %d\n", first, last, overlay, overlay_grey, coloured
            printf "title_maxr %d\ntitle_lit %d\ncredit_maxr %d\n", title_maxr, title_lit, credit_maxr
            printf "title_left %d\ntitle_right %d\nbar %d\nfoot %d\nprefix %s\n", title_left, title_right, bar, foot, prefix
        }' "$1"
}
value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

# "time:" in the 4 × 6 font, row after row, as the program's own font draws it alone.
TIME_PREFIX="......#.............""..#................."".###..#..###.###..#."\
"..#...#..###.##.....""..##..#..#.#..##..#.""...................."

# Records a failed check; check_title_card returns 1 after any.
check()
{
    if ! eval "$2"; then
        echo "FAIL: $1"
        CARD_FAILED=1
    fi
}

# Checks two screenshots of the program's window, with WORK a scratch folder. Prints the
# failures and returns 1 after any; prints the card's text rows otherwise.
check_title_card()
{
    local work=$1 f first last
    # The window shows before the card is built; under a sanitizer on a busy machine that takes
    # a while. Wait for the first frame with the card, then take a second picture later.
    for _ in $(seq 1 120); do
        shoot "${work}/first.rows"
        analyse "${work}/first.rows" >"${work}/first.txt"
        [ "$(value first_lit "${work}/first.txt")" -ge 0 ] && break
        sleep 0.25
    done
    sleep 0.5
    shoot "${work}/second.rows"
    analyse "${work}/second.rows" >"${work}/second.txt"

    CARD_FAILED=0
    f=${work}/first.txt
    first=$(value first_lit "$f")
    last=$(value last_lit "$f")
    # Texture rows 205 (top of the capitals) and about 310 (foot of the credit's descenders) on
    # a card from window row 150, 300 rows for 512.
    check "card text begins at row ~270, not ${first}" '[ "${first}" -ge 267 ] && [ "${first}" -le 273 ]'
    check "card text ends at row ~331, not ${last}" '[ "${last}" -ge 327 ] && [ "${last}" -le 335 ]'
    check "grey text on black" '[ "$(value coloured "$f")" -eq 0 ]'
    check "title above the credit: dim title row 285" \
        '[ "$(value title_maxr "$f")" -lt 200 ] && [ "$(value title_lit "$f")" -gt 100 ]'
    check "credit line below the title at full white" '[ "$(value credit_maxr "$f")" -eq 255 ]'
    # The title's ink spans texture columns 5..507: window columns 8..793 on a full-width card.
    check "title across the full width: columns $(value title_left "$f")..$(value title_right "$f")" \
        '[ "$(value title_left "$f")" -ge 6 ] && [ "$(value title_left "$f")" -le 10 ] &&
         [ "$(value title_right "$f")" -ge 790 ] && [ "$(value title_right "$f")" -le 795 ]'
    check "not mirrored: the T's bar at the left, clear below it" \
        '[ "$(value bar "$f")" -gt 0 ] && [ "$(value foot "$f")" -eq 0 ]'
    check "overlay drawn in the top rows" '[ "$(value overlay_lit "$f")" -gt 20 ]'
    check "overlay pure white on black" '[ "$(value overlay_grey "$f")" -eq 0 ]'
    check "overlay \"time:\" exact on top of the card" \
        '[ "$(value prefix "$f")" = "${TIME_PREFIX}" ] &&
         [ "$(value prefix "${work}/second.txt")" = "${TIME_PREFIX}" ]'
    check "card unchanged between frames" \
        '[ "$(value first_lit "${work}/second.txt")" = "${first}" ] &&
         [ "$(value last_lit "${work}/second.txt")" = "${last}" ]'
    if [ "${CARD_FAILED}" -ne 0 ]; then
        cat "$f"
        return 1
    fi
    echo "title card: text rows ${first}..${last}"
}
