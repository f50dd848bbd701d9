// The differential check of the FastTracker 2 rules: each behaviour case of the table in
// diff/cases.cpp is played by the player under RULES_FT2 and by libopenmpt, and the two renders
// are compared tick by tick on level, balance and pitch (diff/features.h).
//
// What a case demands is its `expect` field in the table:
//   AGREE     agreement on at least AGREEMENT_THRESHOLD % of the ticks, or the test fails;
//   NOT_YET   the FT2 rules lack the behaviour so far: the agreement is reported and the test
//             skipped. Whoever implements the behaviour switches the case to AGREE, which makes
//             it a hard check from then on (the skip message says when a case already agrees);
//   FT2_WINS  libopenmpt is known to play the case unlike FastTracker 2, whose behaviour the
//             player follows: reported and skipped; the case's note says where they part.
// Every case, whatever it expects, must load in the player, and libopenmpt must take it for a
// FastTracker 2 module and play it audibly. `ft2diff` (build/<preset>/tests/ft2diff) prints
// the whole table for both rule sets, and `ft2diff --windows CASE` every tick of one case.
#include "player/live/player.h"
#include "tests/player_ft2/diff/cases.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace tolv;

// The case's name where GoogleTest would print the record's bytes.
void PrintTo(const DiffCase &c, std::ostream *out)
{
    *out << c.name;
}

namespace
{

class Ft2Diff : public testing::TestWithParam<DiffCase>
{
};

TEST_P(Ft2Diff, AgreesWithLibopenmpt)
{
    const DiffCase &c = GetParam();
    const CaseResult r = RunCase(c, RULES_FT2);
    ASSERT_TRUE(r.rendered) << c.name
                            << ": the player did not load it, or libopenmpt did not take it for "
                               "FastTracker 2's or played it silent";
    const double agreement = r.comparison.Agreement();
    RecordProperty("agreement", std::to_string(agreement));
    const std::string summary = std::string(c.name) + ": " + std::to_string(agreement) +
                                " % of ticks agree" +
                                (r.first.empty() ? "" : "; first at " + r.first);
    switch (c.expect)
    {
        case Expect::AGREE:
            EXPECT_GE(agreement, AGREEMENT_THRESHOLD) << summary << "\n" << c.note;
            break;
        case Expect::NOT_YET:
            GTEST_SKIP() << "not yet played by the FT2 rules; " << summary
                         << (agreement >= AGREEMENT_THRESHOLD ? " (agrees now: set it to AGREE)"
                                                              : "");
        case Expect::FT2_WINS:
            // The case shows where libopenmpt differs from FT2: agreeing with it here would
            // mean the FT2 rules lost that behaviour.
            EXPECT_LT(agreement, AGREEMENT_THRESHOLD) << summary << "\n" << c.note;
            GTEST_SKIP() << "libopenmpt differs from FT2 here, FT2 wins; " << summary << "\n"
                         << c.note;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Ft2Diff, testing::ValuesIn(DiffCases().begin(), DiffCases().end()),
                         [](const testing::TestParamInfo<DiffCase> &info)
                         { return std::string(info.param.name); });

}  // namespace
