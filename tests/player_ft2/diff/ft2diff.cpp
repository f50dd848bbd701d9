// ft2diff: the differential check as a table, to read and to quote in reports. For each
// behaviour case it prints the agreement with libopenmpt under the native rules and under
// RULES_FT2, and where the first difference lies.
//
// usage: ft2diff [CASE-NAME-PART]         the table, for the cases whose name holds the part
//        ft2diff --windows CASE [native]  every window's features in both renders (FT2 rules
//                                         unless `native`), a mark on those that disagree
//        ft2diff --module CASE FILE.xm    writes the case's module, to listen to or to dump
#include "player/live/player.h"
#include "tests/player_ft2/diff/cases.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace tolv;

namespace
{

const char *ExpectName(Expect e)
{
    switch (e)
    {
        case Expect::AGREE: return "agree";
        case Expect::NOT_YET: return "not yet";
        case Expect::FT2_WINS: return "FT2 wins";
    }
    return "";
}

const char *FirstDifference(const CaseResult &r)
{
    return r.rendered ? r.first.c_str() : "(not loaded, or not taken for FT2's by libopenmpt)";
}

// One line per case; a second for the native rules when their first difference is another.
void PrintRow(const DiffCase &c, const CaseResult &native, const CaseResult &ft2)
{
    std::printf("%-32s %-8s %6.1f %6.1f  %s\n", c.name, ExpectName(c.expect),
                native.comparison.Agreement(), ft2.comparison.Agreement(), FirstDifference(ft2));
    if (native.first != ft2.first || native.rendered != ft2.rendered)
        std::printf("%-56s  native: %s\n", "", FirstDifference(native));
}

const DiffCase *FindCase(const char *name)
{
    for (const DiffCase &c : DiffCases())
        if (std::strcmp(c.name, name) == 0)
            return &c;
    std::fprintf(stderr, "ft2diff: no case named %s\n", name);
    return nullptr;
}

float Decibels(float level)
{
    return level > 1e-4f ? 20.0f * std::log10(level) : -80.0f;
}

int PrintWindows(const DiffCase &c, uint32_t rules)
{
    const CaseResult r = RunCase(c, rules);
    std::printf("%-5s %-7s %-20s %-20s\n", "tick", "row", "  ours: L dB  R dB  Hz",
                "  ref: L dB  R dB  Hz");
    const WindowFeatures none{0, 0, 0};
    for (size_t k = 0; k < std::max(r.ours.size(), r.reference.size()); k++)
    {
        const WindowFeatures &a = k < r.ours.size() ? r.ours[k] : none;
        const WindowFeatures &b = k < r.reference.size() ? r.reference[k] : none;
        const WindowDifference d = CompareWindow(r.ours, r.reference, k);
        std::printf("%-5zu %-7s %6.1f %6.1f %6.0f   %6.1f %6.1f %6.0f  %s\n", k,
                    k < r.rows.size() ? r.rows[k].c_str() : "end", Decibels(a.left),
                    Decibels(a.right), a.pitch, Decibels(b.left), Decibels(b.right), b.pitch,
                    DescribeDifference(d).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--windows") == 0)
    {
        const DiffCase *c = FindCase(argv[2]);
        bool native = argc > 3 && std::strcmp(argv[3], "native") == 0;
        return c ? PrintWindows(*c, native ? 0 : RULES_FT2) : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--module") == 0)
    {
        const DiffCase *c = FindCase(argv[2]);
        return c && WriteXmFile(argv[3], BuildCase(*c, nullptr)) ? 0 : 1;
    }
    const char *filter = argc > 1 ? argv[1] : "";
    if (argc > 2 || filter[0] == '-')
    {
        std::fprintf(stderr, "usage: ft2diff [CASE-NAME-PART] | --windows CASE [native] | "
                             "--module CASE FILE.xm\n");
        return 2;
    }
    std::printf("%-32s %-8s %6s %6s  %s\n", "case", "expect", "native", "FT2",
                "first difference under FT2 rules (ours vs libopenmpt)");
    int cases = 0, agreeing_native = 0, agreeing_ft2 = 0;
    for (const DiffCase &c : DiffCases())
    {
        if (!std::strstr(c.name, filter))
            continue;
        CaseResult native = RunCase(c, 0);
        CaseResult ft2 = RunCase(c, RULES_FT2);
        PrintRow(c, native, ft2);
        cases++;
        agreeing_native += native.rendered && native.comparison.Agreement() >= AGREEMENT_THRESHOLD;
        agreeing_ft2 += ft2.rendered && ft2.comparison.Agreement() >= AGREEMENT_THRESHOLD;
    }
    std::printf("\n%d cases; at or above %.0f %% agreement: native %d, FT2 %d\n", cases,
                AGREEMENT_THRESHOLD, agreeing_native, agreeing_ft2);
    return 0;
}
